#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/SceneSystem.h"

namespace outpost {

class Scene;
class World;

// One broken invariant, as the watchdog saw it.
struct WatchdogViolation {
    std::string invariant;  // "flow", "registries", "progress", "windows", "claims", "camera", "field"
    std::string detail;     // what was wrong, in a few words
    uint64_t frame = 0;     // frames since the run began (the first frame is 1)
    double time = 0;        // unscaled seconds since the run began: the clock of a script's "t"
    uint64_t seed = 0;

    // "watchdog: flow at frame 1234, 20.57 s, seed 1: ..." — one line, no newline.
    std::string Line() const;
};

// What a run's watchdog found; it outlives the world (the program reads it for its exit code,
// a test for its failures). `report` hears each violation as it is seen.
struct WatchdogLog {
    std::vector<WatchdogViolation> violations;
    std::function<void(const WatchdogViolation&)> report;
};

struct WatchdogOptions {
    // A level played longer than this is a stall of its own (0: no bound). The autopilot's runs
    // set it to the autopilot's own bound.
    double levelBoundSeconds = 0;
    // Seconds an unsound state may last before it counts: the game settles some things over a
    // frame or two (a death leaves the lists in the frame after), others over a few seconds.
    double flowGraceSeconds = 5;
    double attackerIdleSeconds = 30;
    double registryGraceSeconds = 1;
    double hudGraceSeconds = 0.5;
    double windowsGraceSeconds = 0.5;
    double claimGraceSeconds = 5;   // a reward may come a little after its advertisement closed
    double cameraGraceSeconds = 2;
};

// Checks the game's invariants once the game's part of every frame is done (at the drawing, which
// a drawn run has laid the UI out for already, and before what is destroyed goes) and tells `log` of each one
// broken: the wave cycle always going on after the first barracks, the unit registries listing
// live units of their side, money and pieces never negative and as the HUD shows them, the level
// never going down, one modal window at a time, no reward claim left over, the camera back at
// its framing after a window, the hero inside the field. A broken invariant is told once when
// it breaks, and again only after it held in between.
class Watchdog : public SceneSystem {
public:
    Watchdog(Scene& scene, std::shared_ptr<WatchdogLog> log, WatchdogOptions options = {});

    void OnRender() override;
    void OnSceneLoaded() override;

private:
    // A condition that must not hold for longer than `grace`: tells once when it has.
    void Expect(const std::string& key, bool broken, double grace, const std::string& invariant,
                const std::function<std::string()>& detail);
    void Report(const std::string& invariant, const std::string& detail);

    void CheckFlow();
    void CheckRegistries();
    void CheckProgress();
    void CheckWindows();
    void CheckField();

    Scene& scene_;
    std::shared_ptr<WatchdogLog> log_;
    WatchdogOptions options_;
    uint64_t frame_ = 0;
    double now_ = 0;
    // Since when each watched condition has been broken; told: reported already.
    struct Breach {
        double since = 0;
        bool told = false;
    };
    std::map<std::string, Breach> breaches_;
    std::map<std::string, bool> seenThisFrame_;

    // The wave cycle.
    bool cycleStarted_ = false;  // a wave timer or a wave has run in this level
    double lastAttackerActivity_ = 0;
    std::map<const void*, Vec3> attackerPlaces_;
    std::optional<int> levelSeen_;
    int highestLevel_ = 0;
    double levelSince_ = 0;

    // Windows.
    static constexpr double kScreenLookSeconds = 0.1;
    double lastScreenLook_ = -1e9;
    double lastWindowShown_ = -1e9;  // when a window or an advertisement was last on screen
};

// Switches the watchdog on for a world: its scene now, and every scene made after.
void InstallWatchdog(World& world, std::shared_ptr<WatchdogLog> log, WatchdogOptions options = {});

// Whether the environment asks for the watchdog: OUTPOST_WATCHDOG set to anything but "" or "0".
bool WatchdogRequestedByEnvironment();

}  // namespace outpost
