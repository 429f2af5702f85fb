#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/ScreenReader.h"
#include "platform/app/FrameDriver.h"
#include "platform/core/Input.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Random.h"

namespace outpost {

class Scene;

struct AutopilotOptions {
    uint64_t levels = 1;            // levels to win before it stops
    uint64_t seed = 1;              // its own choices (ads taken or closed, the skin, ...)
    double levelCapSeconds = 2400;  // simulated seconds a level may take before it gives up
    bool screenshots = false;       // a picture at each level's end (drawing runs)
    std::filesystem::path screenshotDir = ".";
    std::ostream* out = nullptr;    // the line per level; null: std::cout
    std::ostream* err = nullptr;    // why it stopped short; null: std::cerr
    // The input it gives, written as a script (docs/headless.md) that replays the run with
    // --script; empty: not written.
    std::filesystem::path record;
    // Plays as a careless, curious player besides (docs/chaos.md): random drags and taps, any
    // answer to a window, every advertisement outcome, running into the enemy's fire, pauses,
    // lost focus, the background, and quitting at a random moment. It plays on until the run's
    // time is up (or it quits), whatever it wins.
    bool chaos = false;
};

// Plays the game as a player does: it looks at the screen (ScreenReader) and answers with a
// finger, a drag of the joystick or a press on a button, queued on the scene's input before each
// frame. It follows the guidance marker while there is one, otherwise gathers, exchanges, buys
// barracks places and upgrades, collects the mine, heals, and fights with the gun when the enemy
// comes near. Its own choices are seeded, so a run is repeatable. docs/autopilot.md tells how it
// decides.
class Autopilot : public FrameDriver {
public:
    explicit Autopilot(AutopilotOptions options);

    void BeforeFrame(World& world, double elapsed) override;
    std::optional<std::filesystem::path> TakeScreenshotRequest() override;
    bool Finished() const override { return finished_; }
    int EndRun(World& world) override;

private:
    struct Goal {
        enum class Kind { None, Walk, Gather, Zone, Site, Fight } kind = Kind::None;
        Vec3 at{0, 0, 0};
        std::string zone;  // the zone's path, for Kind::Zone
    };

    void Read(Scene& scene, double elapsed);
    void FollowLevel(Scene& scene, double elapsed);
    bool AnswerWindows(Scene& scene, const std::vector<autopilot::ShownWindow>& windows);
    const autopilot::ShownButton* Choose(const autopilot::ShownWindow& w);
    const autopilot::ShownButton* ChooseInBuilding(const autopilot::ShownWindow& w);
    Goal ChooseGoal(Scene& scene);
    std::optional<Goal> FromMarker(Scene& scene);
    std::optional<Goal> MarkedGoal(Scene& scene);
    std::optional<Goal> NearestDeposit(Scene& scene) const;
    int Reserve() const;                          // coins kept back from upgrades
    bool Resting(const std::string& zone) const;  // visited lately: not again yet
    bool LeftAlone(const Vec3& place) const;  // a fight or a site given up lately stood there
    void LeaveAlone(const Vec3& place, double seconds);
    // The marker's dead target, a finished building it stays over (a bomb laid on its site):
    // whether a pinned marker points at it, and the sites' counters that may make it forgotten.
    bool PointsAtDeadTarget(const autopilot::ScreenReader& screen, const autopilot::MarkerReading& marker) const;
    void SeeSites(std::vector<autopilot::SiteCounter> counters);
    void ForgetDeadTarget(const char* why);
    void Pursue(Scene& scene, const Goal& goal);
    void Steer(Scene& scene, const Vec3& target);
    void Release(Scene& scene);
    void Press(Scene& scene, const autopilot::ShownButton& button);
    // Hands one input event to the scene as a due script line would, and records it.
    void Give(Scene& scene, nlohmann::json event);
    void GivePointer(Scene& scene, const char* kind, Vec2 at);
    // The chaos player's own doings: true while one of them has the frame.
    bool Mischief(Scene& scene, double elapsed);
    void StartMischief(Scene& scene, double elapsed);
    void Report(const std::string& result, double elapsed);
    bool Chance(float p) { return random_.Value() < p; }

    AutopilotOptions options_;
    Random random_;
    std::ofstream record_;
    // The chaos player's mischief under way.
    struct Prank {
        enum class Kind { None, Drag, Taps, Focus, Background, IntoFire } kind = Kind::None;
        double until = 0;
        double next = 0;  // its next step
        int steps = 0;
        Vec2 at{0, 0};
    };
    Random chaosRandom_;
    Prank prank_;
    double lastElapsed_ = 0;
    bool trace_ = false;     // OUTPOST_AUTOPILOT_TRACE: its goals and presses on stderr
    double nextTrace_ = 0;

    // What the screen showed last (the HUD goes under some windows: the last reading stays).
    int level_ = 0, money_ = 0, carried_ = 0, army_ = 0;
    double carriedChanged_ = 0;  // when the carried count last changed
    bool gatheredForNothing_ = false;  // gathering brought nothing in for long: to the exchanger
    float health_ = 1;
    Vec3 hero_{0, 0, 0};
    bool heroShown_ = false;
    double now_ = 0;

    // The level under way.
    double levelStart_ = 0;
    int won_ = 0;
    bool finished_ = false;
    int exitCode_ = 0;
    std::optional<double> wonAt_;   // the level text rose: the report waits for the win window
    bool loseSeen_ = false;
    bool revived_ = false;
    std::optional<std::filesystem::path> screenshot_;

    // Hands and feet.
    bool stickHeld_ = false;
    double nextPress_ = 0;  // a moment after a press, for the window to answer
    std::map<std::string, int> pressesOn_;  // presses per window while it stays up
    std::map<std::string, std::string> chosen_;  // the choice made for a window while it stays up
    std::string adChoice_;  // "wait" or "close", for the advertisement on screen
    bool adRewarded_ = false;  // its countdown says the reward is earned
    std::map<std::string, double> answeredAt_;  // when each window last went
    bool walkOffAfterWindow_ = false;  // a window that keeps coming back: walk off once it goes

    // Where it is going and what it learnt.
    Goal goal_;
    double goalSince_ = 0;
    Vec3 lastProgressAt_{0, 0, 0};
    double lastProgressTime_ = 0;
    double sidestepUntil_ = 0;
    int stuckTimes_ = 0;       // walls met on the way to this goal
    float stuckSide_ = 1;      // the side it goes round them
    Vec3 sidestep_{0, 0, 0};
    double arrivedAt_ = -1;
    std::map<std::string, double> zoneRestUntil_;  // zones visited: not again before then
    std::map<std::string, std::optional<int>> prices_;  // zone → cheapest price seen (none: MAX)
    double lastMineVisit_ = 0;
    std::string zoneAt_;  // the zone whose window is up, when known
    std::vector<std::pair<Vec3, double>> placesLeft_;  // where a fight or a site was given up, until when
    bool markerOverFinishedSite_ = false;  // the marker's building icon stands over a built site
    std::optional<Vec3> lastMarkedSite_;   // the site the marker showed last
    bool pinnedBuilding_ = false;  // the marker's goal is a building icon pinned to the edge
    bool gatherFirst_ = false;     // a site asked for pieces and none are carried: gathering till some are
    // Where the marker was seen standing over no unfinished site, until the guidance is seen to
    // move on: the same target pinned to the screen's edge is no goal either.
    std::optional<Vec3> deadTarget_;
    std::vector<autopilot::SiteCounter> sites_;  // the unfinished sites' counters this frame (one walk)
    std::vector<std::pair<int, int>> sitesSeen_;  // the same last frame, by metre
    int siteEntries_ = 0;  // times the site under way was entered again with nothing taken
};

}  // namespace outpost
