/*
 * Plays one stretch of the level frame by frame and checks it at each stage. The fixture writes
 * saved progress through one world, then loads the scene in a second world on the same files. The
 * test then steps fixed 1/60 s frames until a state appears, each wait capped so that a missing
 * event fails an assertion instead of hanging. The stages build on one another: the claim needs
 * the open window, and the march needs the units the claim brought.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TestWorld.h"
#include "hero/PlayerController.h"
#include "level/BackupUnitsController.h"
#include "level/WaveController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// The authored level from a store in which the barracks stands, so its timer runs from the
// load: the call-for-backup window comes in the timer's last 10 seconds over a hidden HUD, the
// player watches the advertisement of the local ad network, and the backup called in marches
// on the enemy with the wave.
class BackupScenario : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override {
        {
            // This world must be gone before the next one opens the same store, hence the inner
            // block; the progress has to be there when the scene loads.
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
                     {"BuildMine", 1}, {"currentResourceBuildMine", 6}, {"BuildBarracks", 1},
                     {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2}})
                seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        backup = scene().FindFirst<BackupUnitsController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(backup, nullptr);
    }
    Scene& scene() { return world->scene(); }
    // Adding 0.5 rounds to the nearest frame, so a quotient just under a whole number loses none:
    // 4 s gives 240 steps and kDt gives one.
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }

    // Members are destroyed in reverse order, so the world goes before the folder it keeps its
    // files in.
    TempDir dir;
    std::unique_ptr<World> world;
    WaveController* wave = nullptr;
    BackupUnitsController* backup = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(BackupScenario, TheBackupWindowComesDuringTheTimerAndTheClaimedUnitsMarchWithTheWave) {
    ASSERT_TRUE(wave->isStartTimer);
    for (int i = 0; i < 40 * 60 && !Shown("CallForBackupWindow"); ++i) Seconds(kDt);
    ASSERT_TRUE(Shown("CallForBackupWindow"));
    EXPECT_TRUE(wave->isStartTimer);
    EXPECT_LT(wave->timer, 10.0f);
    EXPECT_FALSE(Shown("Canvas"));
    for (int k = 1; k <= 3; ++k) {
        const std::string card = "CallForBackupWindow/Panel/Kind" + std::to_string(k);
        // Cards count from 1 and the vector from 0, so Kind1 shows backupUnits[0].
        const BackupUnits& kind = backup->backupUnits[static_cast<size_t>(k - 1)];
        EXPECT_EQ(scene().Find(card + "/Count")->GetComponent<Text>()->text, std::to_string(kind.countUnit));
        EXPECT_EQ(scene().Find(card + "/Icon")->GetComponent<Image>()->sprite,
                  kind.spritesIcon[static_cast<size_t>(kind.randomUnit)]);
    }

    const int armyBefore = hero->CurrentCountArmy();
    ASSERT_TRUE(UiSystem::Of(scene())->Click("CallForBackupWindow/Panel/Claim"));
    // The wait ends on the first frame with a unit in the list, so the units of all kinds must
    // arrive together for the count below to match.
    for (int i = 0; i < 9 * 60 && backup->backupUnitsList.empty(); ++i) Seconds(kDt);
    int offered = 0;
    for (const BackupUnits& kind : backup->backupUnits) offered += kind.countUnit;
    ASSERT_EQ(static_cast<int>(backup->backupUnitsList.size()), offered);
    EXPECT_EQ(hero->CurrentCountArmy(), armyBefore + offered);
    EXPECT_FALSE(Shown("CallForBackupWindow"));
    EXPECT_TRUE(Shown("Canvas"));

    for (int i = 0; i < 12 * 60 && !wave->isStartWave; ++i) Seconds(kDt);
    ASSERT_TRUE(wave->isStartWave);
    // Refs, because a unit may fall and be removed during the march; an emptied one tests false
    // and is skipped.
    std::vector<std::pair<Ref<BotController>, float>> marching;
    for (const Ref<BotController>& unit : backup->backupUnitsList) {
        EXPECT_TRUE(std::find(wave->attackPlayerUnits.begin(), wave->attackPlayerUnits.end(), unit) !=
                    wave->attackPlayerUnits.end());
        marching.emplace_back(unit, unit->transform().Position().z);
    }
    Seconds(4);
    for (const auto& [unit, startZ] : marching) {
        if (!unit || unit->IsDie()) continue;
        // The enemy base lies ahead, along +z.
        EXPECT_GT(unit->transform().Position().z, startZ + 4.0f) << unit->object().Path();
    }
}

}  // namespace
}  // namespace outpost::testing
