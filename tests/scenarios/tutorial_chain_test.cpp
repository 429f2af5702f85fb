#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "buildings/ExchangerController.h"
#include "buildings/LevelingPlayerBuildController.h"
#include "buildings/MineController.h"
#include "construction/BuildController.h"
#include "construction/ResourceController.h"
#include "hero/PlayerController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"
#include "units/ProjectileController.h"

namespace outpost::testing {
namespace {

// The guided start of the authored level, played from a fresh install by touch as a phone
// player does: chop trees and build the mine, collect the mine's first stock, which sends the
// guidance to the exchanger; build it and make the free x7 exchange, which sends it to the
// armoury; build that and buy the first attack level with the coins, which ends the tutorial
// steps and hands the guidance back to the list of sites.
class TutorialChain : public ::testing::Test {
protected:

    void SetUp() override { Start(); }
    // A run of the game on this test's store: a fresh install the first time.
    void Start() {
        world.reset();  // the previous run quits first: its store commits
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        analytics = InstallRecordingAnalytics(*world);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        hero = scene().FindFirst<PlayerController>();
        // Hidden while a fresh install chooses its first skin.
        marker = scene().Find("OffscreenMarker")->GetComponent<OffscreenMarker>();
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(marker, nullptr);
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    // Touches the lower screen and drags towards `target` until the hero is within `near`
    // metres of it (or `seconds` run out); then lets go.
    void WalkTo(const Vec3& target, float near, float seconds = 12) {
        DragTo(scene(), hero->transform(), target, near, seconds);
    }
    // Back into the yard between the mine and the barracks site, where the hero starts, so
    // that the way on passes through no other site.
    void WalkHome() {
        WalkTo(Vec3(0, 0, 10), 1.0f);
        WalkTo(Vec3(0, 0, -3), 1.0f);
    }
    void WalkTo(const std::string& path, float near) { WalkTo(scene().Find(path)->transform.Position(), near); }
    void Click(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2);
    }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    // Chops the nearest trees until the hero carries at least `count` pieces.
    void GatherUntil(int count) {
        for (int tries = 0; tries < 12 && hero->CurrentResource() < count; ++tries) {
            SceneObject* tree = hero->FindNearestResource();
            ASSERT_NE(tree, nullptr);
            WalkTo(tree->transform.Position(), 0.5f, 10);
            Step(scene(), 150);  // the chips tumble and fly in
        }
        ASSERT_GE(hero->CurrentResource(), count);
    }
    // Stands in a site until it has all its pieces and has become its building.
    void Build(const std::string& site, const std::string& building) {
        WalkTo("Base/" + site, 0.5f);
        Step(scene(), 60 + 130);  // a piece every 0.1 s, then two seconds to completion
        ASSERT_EQ(prefs().GetInt(site), 1) << site;
        ASSERT_TRUE(Shown("Base/" + building));
    }
    // What the guidance marker points at, and with which icon.
    SceneObject* Marked() {
        const auto& tracked = marker->TrackedObjects();
        return tracked.empty() ? nullptr : tracked.back().Get();
    }
    // The tutorial steps and levelling events reported so far, in order.
    std::vector<std::string> Steps() const {
        std::vector<std::string> out;
        for (const auto& e : analytics->Events()) {
            if (e.name == "tutorial") out.push_back("tutorial " + std::get<std::string>(*e.params.Find("step_name")));
            if (e.name == "leveling") out.push_back("leveling " + std::get<std::string>(*e.params.Find("leveling_name")));
        }
        return out;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    PlayerController* hero = nullptr;
    OffscreenMarker* marker = nullptr;
};

TEST_F(TutorialChain, MineExchangerArmouryByTouchFromAFreshInstall) {
    // --- a first start asks for the privacy consent, then for the first skin ---
    ASSERT_TRUE(Shown("PrivacyWindow/Window"));
    EXPECT_FALSE(Shown("SkinsWindow/Window"));
    EXPECT_FALSE(Shown("OffscreenMarker"));
    Click("PrivacyWindow/Window/Accept");
    EXPECT_EQ(prefs().GetInt("PrivacyPolicy"), 1);
    ASSERT_TRUE(Shown("SkinsWindow/Window"));
    Click("SkinsWindow/Window/Confirm");
    EXPECT_FALSE(Shown("SkinsWindow/Window"));
    EXPECT_TRUE(Shown("OffscreenMarker"));

    // --- gather and build the mine ---
    EXPECT_EQ(prefs().GetInt("MainBuildActivate"), 1);  // the headquarters' first start
    EXPECT_FALSE(prefs().HasKey("TutorialFinger"));
    GatherUntil(6);
    Build("BuildMine", "Mine");
    EXPECT_EQ(prefs().GetInt("CurrentBuild"), 1);
    EXPECT_EQ(Steps(), std::vector<std::string>{"tutorial open_new_buildings_Mine"});
    Click("TutorialWindow/Panel/OK");

    // --- collect the mine's stock: the guidance moves to the exchanger ---
    auto* mine = scene().Find("Base/Mine")->GetComponent<MineController>();
    for (int i = 0; i < 40 * 60 && mine->CurrentResource() < 5; ++i) Step(scene(), 1);
    ASSERT_EQ(mine->CurrentResource(), 5);
    const int before = hero->CurrentResource();
    WalkTo("Base/Mine/Zone", 0.8f);
    Step(scene(), 30);
    EXPECT_EQ(hero->CurrentResource(), before + 5);
    EXPECT_EQ(prefs().GetInt("MainBuildActivate"), 0);
    EXPECT_EQ(prefs().GetInt("TutorialFinger"), 1);
    EXPECT_TRUE(hero->IsStartTutorialFinger());
    auto* exchanger = scene().Find("Base/Exchanger")->GetComponent<ExchangerController>();
    EXPECT_EQ(Marked(), &exchanger->object());
    EXPECT_EQ(marker->icon, marker->iconInteractionBuildingExchange);

    // --- build the exchanger and make the free x7 exchange ---
    WalkHome();
    Build("BuildExchanger", "Exchanger");
    EXPECT_EQ(prefs().GetInt("CurrentBuild"), 2);
    EXPECT_EQ(Steps().back(), "tutorial open_new_buildings_Exchanger");
    Click("ExchangerTutorial/Panel/OK");
    EXPECT_EQ(exchanger->Multiplier(), 7);
    WalkTo(Vec3(0, 0, -3), 1.0f);
    const int carried = hero->CurrentResource();
    ASSERT_GT(carried, 0);
    WalkTo("Base/Exchanger/Zone", 0.6f);
    Step(scene(), 30);
    ASSERT_TRUE(Shown("ExchangerWindow"));
    EXPECT_TRUE(Shown("ExchangerWindow/Panel/Finger"));
    EXPECT_EQ(scene().Find("ExchangerWindow/Panel/ExchangeAD/Multiplier")->GetComponent<Text>()->text, "x7");
    EXPECT_EQ(scene().Find("ExchangerWindow/Panel/ExchangeAD/Money")->GetComponent<Text>()->text,
              std::to_string(7 * carried));
    Click("ExchangerWindow/Panel/ExchangeAD");
    EXPECT_FALSE(Shown("ExchangerWindow"));  // closed by itself
    EXPECT_EQ(hero->CurrentResource(), 0);
    EXPECT_EQ(hero->CurrentMoney(), 7 * carried);
    EXPECT_EQ(prefs().GetInt("Money"), 7 * carried);
    EXPECT_EQ(prefs().GetInt("Resources"), 0);
    EXPECT_EQ(prefs().GetInt("TutorialFinger"), 2);
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 1);
    EXPECT_EQ(Steps().back(), "tutorial exchange_resource_x7");
    auto* armoury = scene().Find("Base/Armoury")->GetComponent<LevelingPlayerBuildController>();
    EXPECT_EQ(Marked(), &armoury->object());
    EXPECT_EQ(marker->icon, marker->iconInteractionBuildingLeveling);

    // --- build the armoury and buy the first attack level with coins ---
    GatherUntil(6);
    EXPECT_EQ(Marked(), &armoury->object());  // the step keeps the guidance on the armoury
    WalkHome();
    Build("BuildArmoury", "Armoury");
    EXPECT_EQ(prefs().GetInt("CurrentBuild"), 3);
    EXPECT_EQ(Steps().back(), "tutorial open_new_buildings_Armoury");
    Click("ArmouryTutorial/Panel/OK");
    // The finished building pushed the hero out of its walls into its zone, under the
    // tutorial window: that first visit only marked the window as seen. Out and in again.
    WalkTo(Vec3(0, 0, -3), 1.0f);
    WalkTo("Base/Armoury/Zone", 0.6f);
    Step(scene(), 30);
    ASSERT_TRUE(Shown("ArmouryWindow"));
    EXPECT_TRUE(Shown("ArmouryWindow/Panel/Finger"));
    EXPECT_EQ(scene().Find("ArmouryWindow/Panel/Damage/Level")->GetComponent<Text>()->text, "Level 1");
    EXPECT_EQ(scene().Find("ArmouryWindow/Panel/Damage/Price/Cost")->GetComponent<Text>()->text, "10");
    const int money = hero->CurrentMoney();
    ASSERT_GE(money, 10);
    Click("ArmouryWindow/Panel/Damage");
    EXPECT_EQ(hero->CurrentMoney(), money - 10);
    EXPECT_EQ(prefs().GetInt("Money"), money - 10);
    EXPECT_EQ(prefs().GetInt("LevelDamage"), 2);
    EXPECT_EQ(prefs().GetInt("CostDamage"), 25);
    EXPECT_EQ(prefs().GetInt("DamageBulletPlayer"), 6);
    EXPECT_EQ(prefs().GetInt("StageProgressionDamage"), 1);
    EXPECT_EQ(scene().Find("ArmouryWindow/Panel/Damage/Level")->GetComponent<Text>()->text, "Level 2");
    // The tutorial steps are over: the hand goes, and the guidance is the list of sites again.
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 2);
    EXPECT_FALSE(Shown("ArmouryWindow/Panel/Finger"));
    EXPECT_FALSE(hero->IsStartTutorialFinger());
    EXPECT_EQ(Steps(), (std::vector<std::string>{"tutorial open_new_buildings_Mine",
                                                 "tutorial open_new_buildings_Exchanger",
                                                 "tutorial exchange_resource_x7",
                                                 "tutorial open_new_buildings_Armoury", "tutorial increase_attack",
                                                 "leveling increase_attack"}));
    // With too little carried for the next site, the marker is back on the trees.
    ASSERT_NE(Marked(), nullptr);
    EXPECT_NE(Marked()->GetComponent<ResourceController>(), nullptr);
    EXPECT_EQ(prefs().GetInt("FirstOpenExchanger"), 1);
    EXPECT_EQ(prefs().GetInt("FirstOpenArmoury"), 1);
    // Both steps were paid with coins or free: no advertisement was asked for.
    for (const std::string& line : analytics->AdLines()) EXPECT_EQ(line.find("rewarded"), std::string::npos) << line;

    // The hero's bullets fired from now on carry the raised damage.
    EXPECT_EQ(armoury->BulletPlayer()->damage, 6);
    Click("ArmouryWindow/Panel/Close");
    EXPECT_FALSE(Shown("ArmouryWindow"));

    // Quit and start again: both buildings stand, their steps stay over, the levels are kept.
    Start();
    exchanger = scene().Find("Base/Exchanger")->GetComponent<ExchangerController>();
    armoury = scene().Find("Base/Armoury")->GetComponent<LevelingPlayerBuildController>();
    EXPECT_TRUE(Shown("Base/Exchanger"));
    EXPECT_TRUE(Shown("Base/Armoury"));
    EXPECT_EQ(exchanger->Multiplier(), 3);
    EXPECT_FALSE(hero->IsStartTutorialFinger());
    EXPECT_EQ(armoury->currentLevelDamage, 2);
    EXPECT_EQ(armoury->currentCostDamage, 25);
    EXPECT_EQ(scene().Find("ArmouryWindow/Panel/Damage/Level")->GetComponent<Text>()->text, "Level 2");
    EXPECT_FALSE(scene().Find("ArmouryWindow/Panel/Finger")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
