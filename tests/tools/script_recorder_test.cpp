#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "TestWorld.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "platform/physics/BoxCollider.h"
#include <nlohmann/json.hpp>

namespace outpost::testing {
namespace {

// Records the touch scripts of assets/scripts/ from a steered run of the authored level, so
// they follow the level as it is now. Not part of the suite; run it after the base's layout or
// its guided order changes:
//   build/debug/outpost_tests --gtest_also_run_disabled_tests --gtest_filter='*RecordScripts*'
// then replay each script headless and look at the dump.
class Recorder {
public:
    explicit Recorder(Scene& scene, PlayerController& hero) : scene_(scene), hero_(hero) {}

    void Frame() {
        scene_.Frame(kDt);
        ++frame_;
    }
    void Wait(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) Frame();
    }
    void Click(const std::string& path) {
        lines_.push_back(fmt::format(R"({{"t":{:.4f},"click":"{}"}})", Now(), path));
        scene_.input.clicks.push_back(path);
        Wait(0.1f);
    }
    // Presses the lower screen and drags towards `target` until the hero is within `near`
    // metres of it, then lets go.
    void WalkTo(const Vec3& target, float near, float seconds = 12) {
        const Vec2 press(540, 1750);
        Pointer("down", press);
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            const Vec3 d = target - hero_.transform().Position();
            const Vec2 flat(d.x, d.z);
            if (glm::length(flat) <= near) break;
            const Vec2 drag = glm::normalize(flat) * 150.0f;  // screen y grows downwards
            const Vec2 at(std::round(press.x + drag.x), std::round(press.y - drag.y));
            Pointer("drag", at);
            Frame();
        }
        Pointer("up", press);
        Frame();
    }
    // The hero is solid against the buildings: a straight drag at a tree behind the mine only
    // presses the hero to the mine's wall. Goes round by the corner of the mine's block (with
    // room for the hero) that makes the shorter way, as a player would.
    void WalkRound(const Vec3& target, float near, float seconds) {
        SceneObject* mine = scene_.Find("Base/Mine");
        const BoxCollider* box = mine && mine->ActiveInHierarchy() ? mine->GetComponent<BoxCollider>() : nullptr;
        if (box) {
            const Vec3 c = mine->transform.Position() + box->center;
            const Vec2 lo(c.x - box->size.x / 2 - 1.2f, c.z - box->size.z / 2 - 1.2f);
            const Vec2 hi(c.x + box->size.x / 2 + 1.2f, c.z + box->size.z / 2 + 1.2f);
            const Vec3 from = hero_.transform().Position();
            const Vec2 a(from.x, from.z), b(target.x, target.z);
            if (Crosses(a, b, lo, hi)) {
                const Vec2 corners[] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, lo.y}, {hi.x, hi.y}};
                const Vec2* best = nullptr;
                for (const Vec2& k : corners)
                    if (!Crosses(a, k, lo, hi) && !Crosses(k, b, lo, hi) &&
                        (!best || glm::distance(a, k) + glm::distance(k, b) <
                                      glm::distance(a, *best) + glm::distance(*best, b)))
                        best = &k;
                if (best) WalkTo(Vec3(best->x, 0, best->y), 0.5f, seconds);
            }
        }
        WalkTo(target, near, seconds);
    }
    // Whether the segment a-b passes through the inside of the rectangle lo-hi (slab test).
    static bool Crosses(Vec2 a, Vec2 b, Vec2 lo, Vec2 hi) {
        const float eps = 1e-3f;
        float t0 = 0, t1 = 1;
        for (int axis = 0; axis < 2; ++axis) {
            const float d = b[axis] - a[axis];
            if (std::abs(d) < 1e-6f) {
                if (a[axis] <= lo[axis] + eps || a[axis] >= hi[axis] - eps) return false;
                continue;
            }
            float u = (lo[axis] + eps - a[axis]) / d, v = (hi[axis] - eps - a[axis]) / d;
            if (u > v) std::swap(u, v);
            t0 = std::max(t0, u);
            t1 = std::min(t1, v);
            if (t0 >= t1) return false;
        }
        return true;
    }
    void GatherUntil(int count) {
        for (int tries = 0; tries < 12 && hero_.CurrentResource() < count; ++tries) {
            SceneObject* tree = hero_.FindNearestResource();
            ASSERT_NE(tree, nullptr);
            WalkRound(tree->transform.Position(), 0.5f, 10);
            Wait(2.5f);  // the chips tumble and fly in
        }
        ASSERT_GE(hero_.CurrentResource(), count);
    }
    void Write(const std::string& name, const std::string& header) {
        std::ofstream out(std::filesystem::path(OUTPOST_SOURCE_DIR) / "assets" / "scripts" / name);
        out << header;
        for (const std::string& line : lines_) out << line << "\n";
        std::printf("%s: %zu events over %.1f s\n", name.c_str(), lines_.size(), Now());
    }
    float Now() const { return frame_ * kDt; }

private:
    static constexpr float kDt = 1.0f / 60;
    void Pointer(const char* kind, const Vec2& at) {
        PointerEvent::Kind k = std::string(kind) == "down" ? PointerEvent::Kind::Down
                               : std::string(kind) == "drag" ? PointerEvent::Kind::Drag
                                                             : PointerEvent::Kind::Up;
        lines_.push_back(std::string(kind) == "up"
                             ? fmt::format(R"({{"t":{:.4f},"pointer":"up"}})", Now())
                             : fmt::format(R"({{"t":{:.4f},"pointer":"{}","x":{},"y":{}}})", Now(), kind, at.x, at.y));
        scene_.input.pointerEvents.push_back({k, at});
        last_ = at;
    }
    Scene& scene_;
    PlayerController& hero_;
    int frame_ = 0;
    Vec2 last_{-1, -1};
    std::vector<std::string> lines_;
};

TEST(DISABLED_RecordScripts, FirstSiteAndTheBattle) {
    for (const bool battle : {false, true}) {
        TempDir dir;
        auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        Scene& scene = world->scene();
        scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        PlayerController* hero = scene.FindFirst<PlayerController>();
        ASSERT_NE(hero, nullptr);
        Recorder r(scene, *hero);
        r.Wait(0.1f);
        r.Click("PrivacyWindow/Window/Accept");
        r.Click("SkinsWindow/Window/Confirm");
        r.GatherUntil(6);
        r.WalkTo(scene.Find("Base/BuildMine")->transform.Position(), 0.5f);
        r.Wait(3.2f);  // a piece every 0.1 s, then two seconds to completion
        ASSERT_EQ(world->prefs.GetInt("BuildMine"), 1);
        r.Click("TutorialWindow/Panel/OK");
        r.Wait(1.0f);
        // Out of the mine, which has risen round the hero standing in its site: back the way in.
        r.WalkTo(hero->transform().Position() + Vec3(0, 0, -3), 0.3f, 1.5f);
        r.WalkTo(Vec3(0, 0, -3), 1.0f);
        if (!battle) {
            r.Write("build_first_site.jsonl",
                    "// The first site built: accept the privacy prompt, confirm the first skin, walk into the\n"
                    "// nearest trees until six pieces are carried, into the mine's site, wait for it to complete,\n"
                    "// OK on the tutorial window, back into the yard. Recorded from a steered run at 60 frames a\n"
                    "// second (an event at t goes to the frame starting then) by\n"
                    "// tests/tools/script_recorder_test.cpp.\n");
            continue;
        }
        r.GatherUntil(10);
        r.WalkTo(Vec3(0, 0, 10), 1.0f);  // round the mine, through no other site
        r.WalkTo(scene.Find("Base/BuildBarracks")->transform.Position(), 0.5f);
        r.Wait(3.2f);
        ASSERT_EQ(world->prefs.GetInt("BuildBarracks"), 1);
        r.Click("BarracksTutorial/Panel/OK");
        r.WalkTo(Vec3(0, 0, -3), 1.0f);
        r.Write("build_and_fight.jsonl",
                "// From a fresh store, by touch as on a phone: accept the privacy prompt, confirm the first\n"
                "// skin, fell trees until six pieces are carried, hand them to the mine's site, close its\n"
                "// window; fell more until ten are carried, build the barracks, close its window. The\n"
                "// barracks starts the wave timer and trains its soldiers; 30 s later both armies march and\n"
                "// meet on the field. Recorded by tests/tools/script_recorder_test.cpp. For example:\n"
                "//   outpost --headless --seconds 120 --prefs fresh.sqlite --script assets/scripts/build_and_fight.jsonl --dump battle.json\n");
    }
}

}  // namespace
}  // namespace outpost::testing
