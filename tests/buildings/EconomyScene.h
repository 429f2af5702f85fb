/*
 * Sets the stage for tests of money, resources and upgrades: a scene with two buildings and their
 * windows, and a fixture that loads it into a fresh world. Load fills the store from `stored`,
 * loads the scene, looks up the hero and the two buildings and runs one frame. A test that needs
 * saved progress fills `stored` and calls Load again, which replaces the world made by SetUp.
 * Tests then call the controllers directly and read the outcome from the store, the window texts
 * and the recorded analytics events.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BuildingScene.h"
#include "buildings/ExchangerController.h"
#include "buildings/LevelingPlayerBuildController.h"
#include "hero/PlayerController.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {

// The exchanger and the armoury with their windows and pointing hands, the hero's bullet
// template the armoury raises, and two looks per upgrade line on the hero.
inline const char* const kEconomyBuildings = R"(
  { "name": "ExchangerWindow", "active": false, "children": [
      { "name": "Carried", "components": [ { "type": "Text" } ] },
      { "name": "CarriedAD", "components": [ { "type": "Text" } ] },
      { "name": "Money", "components": [ { "type": "Text" } ] },
      { "name": "MoneyAD", "components": [ { "type": "Text" } ] },
      { "name": "Multiplier", "components": [ { "type": "Text" } ] } ] },
  { "name": "ExchangerFinger", "active": false },
  { "name": "Exchanger", "position": [12, 0, -4], "components": [
      { "type": "ExchangerController", "$refs": 0, "health": 100, "exchangeRate": 10,
        "exchangerWindow": { "ref": "ExchangerWindow" },
        "currentResourcePlayer": [ { "ref": "ExchangerWindow/Carried" }, { "ref": "ExchangerWindow/CarriedAD" } ],
        "changeMoneyText": { "ref": "ExchangerWindow/Money" }, "changeMoneyADText": { "ref": "ExchangerWindow/MoneyAD" },
        "multiplierText": { "ref": "ExchangerWindow/Multiplier" }, "tutorialFinger": { "ref": "ExchangerFinger" },
        "_levelingPlayerBuildController": { "ref": "Armoury" } } ] },
  { "name": "ArmouryWindow", "active": false, "children": [
      { "name": "DamageButton", "components": [ { "type": "Image" } ] },
      { "name": "DamageAD" }, { "name": "DamageCoin" },
      { "name": "DamageCost", "components": [ { "type": "Text" } ] },
      { "name": "DamageLevel", "components": [ { "type": "Text" } ] },
      { "name": "ArmourButton", "components": [ { "type": "Image" } ] },
      { "name": "ArmourAD" }, { "name": "ArmourCoin" },
      { "name": "ArmourCost", "components": [ { "type": "Text" } ] },
      { "name": "ArmourLevel", "components": [ { "type": "Text" } ] } ] },
  { "name": "ArmouryFinger", "active": false },
  { "name": "Looks", "children": [ { "name": "Armour0" }, { "name": "Armour1" }, { "name": "Gun0" }, { "name": "Gun1" } ] },
  { "name": "Armoury", "position": [-4.5, 0, -11], "components": [
      { "type": "LevelingPlayerBuildController", "$refs": 0, "health": 100,
        "currentCostDamage": 50, "intervalCostDamage": 25, "currentCostArmour": 40, "intervalCostArmour": 20,
        "intervalArmourUp": 0.5, "intervalDamageUp": 2, "bulletPlayer": "templates/test_bullet.json",
        "levelingPlayerBuildWindow": { "ref": "ArmouryWindow" }, "tutorialFinger": { "ref": "ArmouryFinger" },
        "damageButton": { "ref": "ArmouryWindow/DamageButton" }, "armourButton": { "ref": "ArmouryWindow/ArmourButton" },
        "textADDamage": { "ref": "ArmouryWindow/DamageAD" }, "textCoinDamage": { "ref": "ArmouryWindow/DamageCoin" },
        "textADArmour": { "ref": "ArmouryWindow/ArmourAD" }, "textCoinArmour": { "ref": "ArmouryWindow/ArmourCoin" },
        "costDamageText": { "ref": "ArmouryWindow/DamageCost" }, "levelDamageText": { "ref": "ArmouryWindow/DamageLevel" },
        "costArmourText": { "ref": "ArmouryWindow/ArmourCost" }, "levelArmourText": { "ref": "ArmouryWindow/ArmourLevel" } } ] },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe", "placement": "increase_hp" } ] }
)";

class EconomyTest : public ::testing::Test {
protected:
    // Runs while `stored` is still empty, so a test begins with a fresh store unless it loads
    // again.
    void SetUp() override { Load(); }
    // A fresh world whose store holds only `stored`.
    void Load() {
        // The new world is built before the assignment releases the old one, so for a moment both
        // exist. The growing number gives each load its own store file, prefs1.sqlite, then
        // prefs2.sqlite, and nothing saved by an earlier world carries over.
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        // The armoury's bulletPlayer names this template, so it is in place before the scene
        // loads. Its damage of 4 is the base from which the tests count the upgrades.
        w->world->templates.Put("templates/test_bullet.json", R"({ "name": "HeroBullet", "components": [
            { "type": "ProjectileController", "_projectileCharacter": "Player", "damage": 4,
              "liveTimeProjectile": 5, "speedProjectile": 0 } ] })");
        // Saved values must be in the store before the scene is loaded, or the buildings would
        // start as if nothing had been saved.
        for (const auto& [key, value] : stored) w->world->prefs.SetInt(key, value);
        w->scene().LoadFromString(LevelScene(kEconomyBuildings));
        hero = w->Get<PlayerController>("Hero");
        exchanger = w->Get<ExchangerController>("Exchanger");
        armoury = w->Get<LevelingPlayerBuildController>("Armoury");
        // The place in each list is the upgrade stage: Gun0 goes with stage 0, Gun1 with a
        // StageProgressionDamage of 1.
        for (const char* look : {"Looks/Armour0", "Looks/Armour1"}) hero->progressionArmours.emplace_back(w->Find(look));
        for (const char* look : {"Looks/Gun0", "Looks/Gun1"}) hero->progressionDamages.emplace_back(w->Find(look));
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kDt); }
    Prefs& prefs() { return w->world->prefs; }
    // The path must name an object that has a Text. Labels of a window that is not shown can be
    // read too.
    std::string TextOf(const std::string& path) { return w->Get<Text>(path)->text; }
    // The hero's stack set to `resources` pieces.
    void Carry(int resources) {
        // Emptying the stack first makes the result independent of what was carried before; for 0
        // nothing is left to add.
        hero->ChangeResource(0);
        if (resources > 0) hero->GetResource(resources);
    }
    // A window opened past the first zone event after construction.
    void OpenExchanger() {
        exchanger->ChangeExchangerWindow(true);
        exchanger->ChangeExchangerWindow(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(w->Shown("ExchangerWindow"));
    }
    void OpenArmoury() {
        // The first call is spent as the zone event after construction; the second one opens the
        // window.
        armoury->ChangeLevelingPlayerBuildWindow(true);
        armoury->ChangeLevelingPlayerBuildWindow(true);
        ASSERT_TRUE(w->Shown("ArmouryWindow"));
    }
    // The rewarded placements asked for so far, in order.
    std::vector<std::string> RewardedPlacements() const {
        std::vector<std::string> out;
        // The event's name is tested first, so ad_type is looked up only on ad events. Other kinds
        // of ad are passed over.
        for (const auto& e : w->analytics->Events())
            if (e.name == "video_ads_available" && std::get<std::string>(*e.params.Find("ad_type")) == "rewarded")
                out.push_back(std::get<std::string>(*e.params.Find("placement")));
        return out;
    }
    // "name value" of the tutorial and levelling events so far.
    std::vector<std::string> StepEvents() const {
        std::vector<std::string> out;
        for (const auto& e : w->analytics->Events()) {
            // The prefix keeps the two kinds apart, as both can carry the same name, such as
            // increase_attack.
            if (e.name == "tutorial") out.push_back("tutorial " + std::get<std::string>(*e.params.Find("step_name")));
            if (e.name == "leveling") out.push_back("leveling " + std::get<std::string>(*e.params.Find("leveling_name")));
        }
        return out;
    }

    // Declared before `w`, so the world is destroyed first, while the directory of its store file
    // is still there.
    TempDir dir;
    int loads = 0;
    // Kept from one Load to the next, so later loads in the same test start from the same values.
    std::vector<std::pair<std::string, int>> stored;
    std::unique_ptr<BuildingWorld> w;
    // These three belong to the current world's scene. Each Load sets them anew, and a copy taken
    // earlier must not be used after it.
    PlayerController* hero = nullptr;
    ExchangerController* exchanger = nullptr;
    LevelingPlayerBuildController* armoury = nullptr;
};

}  // namespace outpost::testing
