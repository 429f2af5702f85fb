#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "buildings/TurretController.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "platform/app/Dump.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// The turrets of the authored level, from a store in which the base's turret is built: a
// soldier of each side walks into the other side's turret's range, and the turret turns onto
// it and shoots at it, shot after shot, until it falls; the base's turret opens its window to
// the hero standing behind it.
class TurretsOnTheField : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    // The level loaded from a store with the three sites built, and `extra`.
    void Start(const std::vector<std::pair<std::string, int>>& extra = {}) {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            std::vector<std::pair<std::string, int>> store = {
                {"BuildMine", 1},     {"currentResourceBuildMine", 6},
                {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10},
                {"BuildTurret", 1},   {"currentResourceBuildTurret", 14},
                {"CurrentBuild", 3}};
            store.insert(store.end(), extra.begin(), extra.end());
            for (const auto& [key, value] : store) seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        ASSERT_NE(wave, nullptr);
        player = scene().Find("Base/Turret")->GetComponent<TurretController>();
        enemy = scene().Find("EnemyBase/EnemyTurret")->GetComponent<TurretController>();
    }
    Scene& scene() { return world->scene(); }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveSelf(); }
    std::string Text(const std::string& path) {
        return scene().Find(path)->GetComponent<outpost::Text>()->text;
    }
    void Click(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2, kDt);
    }
    void PutHeroAt(const Vec3& at) {
        scene().FindFirst<PlayerController>()->transform().SetPosition(at);
        Step(scene(), 30, kDt);  // the relay waits 0.2 s on the way in, 0.1 s on the way out
    }
    // A unit of `file` at `at`, on its way to the other side's headquarters.
    BotController* Send(const std::string& file, const Vec3& at) {
        SceneObject* copy =
            scene().Instantiate(Template{file, &world->templates.Get(file)}, at, Quat(1, 0, 0, 0), nullptr);
        auto* unit = copy->GetComponent<BotController>();
        unit->SetParametrs(
            nullptr, scene().Find("Base/Headquarters"), scene().Find("EnemyBase/EnemyHeadquarters"),
            scene().Find(unit->_typeBot == TypeBot::Player ? "EnemyBase/MarchPoint" : "Base/MarchPoint"),
            wave);
        return unit;
    }
    // The turret's entry in the dump of the whole scene.
    nlohmann::json Dumped(const std::string& path) {
        const nlohmann::json dump = DumpWorld(*world);
        for (const nlohmann::json& o : dump["objects"])
            if (o["path"] == path) return o;
        return {};
    }

    TempDir dir;
    std::unique_ptr<World> world;
    WaveController* wave = nullptr;
    TurretController* player = nullptr;
    TurretController* enemy = nullptr;
};

TEST_F(TurretsOnTheField, EachSidesTurretShootsTheOtherSidesUnitsThatComeInRange) {
    Start();
    ASSERT_TRUE(scene().Find("Base/Turret")->ActiveInHierarchy());
    ASSERT_TRUE(scene().Find("EnemyBase/EnemyTurret")->ActiveInHierarchy());
    EXPECT_FALSE(scene().Find("EnemyBase/EnemyTurret2")->ActiveSelf());  // from level 4 on
    // The first turret stands from level 1 on, among the enemy buildings the level rebuilds.
    EXPECT_EQ(std::count_if(wave->anotherBuildingsEnemy.begin(), wave->anotherBuildingsEnemy.end(),
                            [&](const Ref<CompleteBuildingController>& b) { return b.Get() == enemy; }),
              1);
    EXPECT_EQ(wave->secondTurret.Get(),
              scene().Find("EnemyBase/EnemyTurret2")->GetComponent<TurretController>());
    Step(scene(), 60, kDt);
    EXPECT_EQ(player->shotsFired + enemy->shotsFired, 0);  // nobody in range

    // An enemy soldier comes out of the forest towards the base; a soldier of the player's
    // nears the enemy turret on the west flank.
    Ref<BotController> raider(Send("templates/units/enemy_soldier.json", {3, 0, 26}));
    Ref<BotController> scout(Send("templates/units/player_soldier.json", {-20, 0, 50}));
    raider->MoveToBase();
    scout->MoveToBase();
    const std::string raiderPath = raider->object().Path(), scoutPath = scout->object().Path();
    const int raiderHealth = raider->health, scoutHealth = scout->health;
    const auto fallen = [](const Ref<BotController>& unit) { return !unit || unit->IsDie(); };
    int playerShotsAtRaider = 0, enemyShotsAtScout = 0;
    nlohmann::json dumpedPlayer, dumpedEnemy;
    for (int frame = 0; frame < 60 * 40 && (!fallen(raider) || !fallen(scout)); ++frame) {
        const int before[2] = {player->shotsFired, enemy->shotsFired};
        Step(scene(), 1, kDt);
        if (player->shotsFired > before[0]) {
            ASSERT_EQ(player->hitColliders.front()->object().GetComponentInParent<BotController>(),
                      raider.Get());
            ++playerShotsAtRaider;
        }
        if (enemy->shotsFired > before[1]) {
            ASSERT_EQ(enemy->hitColliders.front()->object().GetComponentInParent<BotController>(),
                      scout.Get());
            ++enemyShotsAtScout;
        }
        // What the dump shows once both have fired: the shots and whom they aim at.
        if (dumpedPlayer.is_null() && playerShotsAtRaider > 0 && enemyShotsAtScout > 0) {
            dumpedPlayer = Dumped("Base/Turret");
            dumpedEnemy = Dumped("EnemyBase/EnemyTurret");
            EXPECT_EQ(dumpedPlayer["turret"]["shotsFired"], player->shotsFired);
            EXPECT_EQ(dumpedEnemy["turret"]["shotsFired"], enemy->shotsFired);
            EXPECT_EQ(dumpedPlayer["turret"]["lastTarget"], raiderPath);
            EXPECT_EQ(dumpedEnemy["turret"]["lastTarget"], scoutPath);
        }
    }
    // Both fell, and each turret kept shooting at its target as long as it stood: at least as
    // many shells as the soldier's health holds (the units on the spots nearby join in).
    EXPECT_TRUE(fallen(raider));
    EXPECT_TRUE(fallen(scout));
    EXPECT_FALSE(dumpedPlayer.is_null());
    EXPECT_GE(playerShotsAtRaider, raiderHealth / 12);
    EXPECT_GE(enemyShotsAtScout, scoutHealth / 10);
}

TEST_F(TurretsOnTheField, TheWindowOpensBehindTheTurretAndItsButtonsReachIt) {
    Start({{"FirstOpenTurret", 1}, {"Money", 100}});
    auto* hero = scene().FindFirst<PlayerController>();
    const Vec3 zone = scene().Find("Base/Turret/Zone")->transform.Position();
    const Vec3 away = hero->transform().Position();
    EXPECT_FALSE(Shown("TurretWindow"));
    EXPECT_TRUE(Shown("Base/Turret/Head/Stage1"));
    PutHeroAt(zone);
    ASSERT_TRUE(Shown("TurretWindow"));
    EXPECT_EQ(Text("TurretWindow/Panel/Level"), "Level 1");
    EXPECT_EQ(Text("TurretWindow/Panel/Upgrade/Cost"), "60");
    EXPECT_TRUE(Shown("TurretWindow/Panel/Upgrade/TextCoin"));

    Click("TurretWindow/Panel/Upgrade");  // level 2 for 60 coins
    EXPECT_EQ(hero->CurrentMoney(), 40);
    EXPECT_EQ(player->CurrentLevel(), 2);
    EXPECT_EQ(Text("TurretWindow/Panel/Level"), "Level 2");
    EXPECT_TRUE(Shown("Base/Turret/Head/Stage2"));
    EXPECT_FALSE(Shown("Base/Turret/Head/Stage1"));
    EXPECT_EQ(world->prefs.GetInt("LevelTurret"), 2);
    EXPECT_EQ(world->prefs.GetInt("DamageBulletPlayerTurretShell"), 16);
    // Short of the next price (100): the advertisement face, and the button asks for one.
    EXPECT_TRUE(Shown("TurretWindow/Panel/Upgrade/TextAD"));
    Click("TurretWindow/Panel/Upgrade");
    EXPECT_TRUE(player->isClaimReward);

    Click("TurretWindow/Panel/Close");
    EXPECT_FALSE(Shown("TurretWindow"));
    EXPECT_FALSE(player->isClaimReward);
    PutHeroAt(away);
    PutHeroAt(zone);  // back behind the turret, it opens again
    EXPECT_TRUE(Shown("TurretWindow"));
    PutHeroAt(away);
    EXPECT_FALSE(Shown("TurretWindow"));
}

}  // namespace
}  // namespace outpost::testing
