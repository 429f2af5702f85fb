#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/Watchdog.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/app/EngineTypes.h"
#include "platform/ui/UiSystem.h"

#ifdef OUTPOST_TEST_WATCHDOG
#include <gtest/gtest.h>
#endif

namespace outpost::testing {

// The watchdog of the game's invariants, as the suite runs it: each broken invariant is a
// failure of the test that broke it.
inline void WatchInvariants(World& world, WatchdogOptions options = {}) {
    auto log = std::make_shared<WatchdogLog>();
#ifdef OUTPOST_TEST_WATCHDOG
    log->report = [](const WatchdogViolation& v) { ADD_FAILURE() << v.Line(); };
#endif
    InstallWatchdog(world, log, options);
}

// A world as the game makes it (engine and game types), with the real assets, an optional
// store file and an optional user-data folder, stepped with a fixed frame time. The watchdog
// watches every frame of it (a test that breaks the game's rules on purpose says so with
// `watchdog = false`).
inline std::unique_ptr<World> MakeWorld(const std::filesystem::path& prefs = {}, uint64_t seed = 1,
                                        const std::filesystem::path& userData = {}, bool watchdog = true) {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    o.prefsPath = prefs;
    o.userDataDir = userData;
    o.seed = seed;
    auto w = std::make_unique<World>(o);
    RegisterEngineTypes(*w);
    RegisterGameTypes(*w);
    if (watchdog) WatchInvariants(*w);
    return w;
}

inline void Step(Scene& scene, int frames, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) scene.Frame(dt);
}

// A fresh install asks for the privacy policy first, and its window takes the taps in the
// middle of the screen until it is accepted: a scenario that plays from a fresh store accepts it
// as a player would, on the first frames. True when it was accepted, or was not asked (a
// store that accepted it before).
inline bool AcceptPrivacyPolicy(Scene& scene) {
    Step(scene, 2);
    const SceneObject* window = scene.Find("PrivacyWindow/Window");
    if (!window || !window->ActiveInHierarchy()) return true;
    return UiSystem::Of(scene)->Click("PrivacyWindow/Window/Accept");
}

// The first choice of a skin, which a fresh install opens once the privacy policy is accepted:
// the skin on the first card, confirmed. True when it was confirmed, or was not asked (a
// store that confirmed one before).
inline bool ConfirmFirstSkin(Scene& scene) {
    Step(scene, 1);
    const SceneObject* window = scene.Find("SkinsWindow/Window");
    if (!window || !window->ActiveInHierarchy()) return true;
    return UiSystem::Of(scene)->Click("SkinsWindow/Window/Confirm");
}

// Everything a fresh install asks before the game can be played (the privacy policy, then the
// first choice of a skin), answered as a player would. Scenarios that play from a fresh store
// begin with this. True when every window was answered or none was asked.
inline bool PassFirstStart(Scene& scene) { return AcceptPrivacyPolicy(scene) && ConfirmFirstSkin(scene); }

// Steers as a phone player does: presses the screen at `press` (the lower screen, where the
// joystick pad is) and drags towards `target` until `mover` is within `near` metres of it on the
// ground, or `seconds` have passed; then lets go and runs one more frame.
inline void DragTo(Scene& scene, const Transform& mover, const Vec3& target, float near, float seconds = 10,
                   Vec2 press = {540, 1500}) {
    scene.input.pointerEvents.push_back({PointerEvent::Kind::Down, press});
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        const Vec3 d = target - mover.Position();
        const Vec2 flat(d.x, d.z);
        if (glm::length(flat) <= near) break;
        // Screen y grows downwards; the camera looks along world +z.
        const Vec2 drag = glm::normalize(flat) * 150.0f;
        scene.input.pointerEvents.push_back({PointerEvent::Kind::Drag, press + Vec2(drag.x, -drag.y)});
        scene.Frame(1.0f / 60);
    }
    scene.input.pointerEvents.push_back({PointerEvent::Kind::Up, press});
    Step(scene, 1);
}

// A fresh folder under the system's temp dir, removed with the object.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/outpost-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A whole file as it is on disk; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace outpost::testing
