#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {

// The authored level played from a store of a few rows, as a player who got that far leaves
// it, with the game's analytics recorded. `StartAgain` quits and starts another run of the
// game on the same store, as a player who closes the app and opens it again.
class StoredLevel : public ::testing::Test {
protected:
    using Rows = std::vector<std::pair<std::string, int>>;
    static constexpr float kDt = 1.0f / 60;

    // The mine and the barracks built, on level `level`: the barracks starts the wave timer as
    // the level loads.
    static Rows BattleStore(int level = 1) {
        return {{"BuildMine", 1},       {"currentResourceBuildMine", 6}, {"BuildBarracks", 1},
                {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2},     {"NumberWave", level}};
    }

    void Start(const Rows& rows) {
        world.reset();
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] : rows) seed->prefs.SetInt(key, value);
        }  // the store commits as the world goes
        StartAgain();
    }
    void StartAgain() {
        world.reset();  // the run before quits first: its store commits
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        analytics = InstallRecordingAnalytics(*world);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(hero, nullptr);
    }

    Scene& scene() { return world->scene(); }
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    // Runs frames until `done` holds or `seconds` have passed; true when it holds.
    template <class Done>
    bool RunUntil(Done done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt) && !done(); ++i) scene().Frame(kDt);
        return done();
    }
    void Click(const std::string& path) {
        ASSERT_TRUE(UiSystem::Of(scene())->Click(path)) << path;
        Seconds(0.1f);
    }
    bool Shown(const std::string& path) {
        SceneObject* o = scene().Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->ActiveInHierarchy();
    }
    template <class T>
    T* Get(const std::string& path) {
        SceneObject* o = scene().Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<T>() : nullptr;
    }
    // The local ad network has a rewarded advertisement loaded, and its next one ends `outcome`
    // ("reward", "close", ...).
    void NextAdOutcome(const char* outcome) {
        const std::string unit = AdsController::adUnitReward(*world);
        for (int frame = 0; frame < 10 * 60 && !world->ads->IsRewardedAdReady(unit); ++frame) Step(scene(), 1);
        ASSERT_TRUE(world->ads->IsRewardedAdReady(unit));
        world->AppState<ScriptHooks>().handlers.at("ad").Emit(nlohmann::json{{"ad", outcome}});
    }
    int Events(const std::string& name) const {
        int n = 0;
        for (const auto& e : analytics->Events()) n += e.name == name;
        return n;
    }
    bool HasEvent(const std::string& name, const std::string& key, const std::string& value) const {
        for (const auto& e : analytics->Events())
            if (e.name == name)
                if (const AnalyticsValue* v = e.params.Find(key); v && *v == AnalyticsValue(value)) return true;
        return false;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    WaveController* wave = nullptr;
    PlayerController* hero = nullptr;
};

}  // namespace outpost::testing
