#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "level/SharedTypes.h"
#include "level/WaveController.h"
#include "platform/core/JsonFile.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Images.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

// What the authored level gives the level set-up to work with: the enemy buildings that join one a
// level, the player's barracks slots with their sites, windows and rally groups, and the unlock
// texts and icons of the win window, all in level order.
class LevelContent : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    void Load() {
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        ASSERT_NE(wave, nullptr);
    }
    Scene& scene() { return world->scene(); }

    // Whether the scene file itself shows the object at `path` at load (before any level set-up).
    static bool AuthoredActive(const std::string& path) {
        const std::filesystem::path file = std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json";
        const nlohmann::json scene = ParseJson(ReadBytes(file), file.string());
        static const nlohmann::json none = nlohmann::json::array();
        const nlohmann::json* list = &scene["objects"];
        const nlohmann::json* found = nullptr;
        size_t from = 0;
        while (from <= path.size()) {
            const size_t slash = std::min(path.find('/', from), path.size());
            const std::string name = path.substr(from, slash - from);
            found = nullptr;
            for (const nlohmann::json& o : *list)
                if (o.value("name", std::string()) == name) found = &o;
            if (!found) {
                ADD_FAILURE() << "no object '" << path << "' in the scene file";
                return false;
            }
            list = found->contains("children") ? &(*found)["children"] : &none;
            from = slash + 1;
        }
        return found->value("active", true);
    }

    template <class T>
    static bool Listed(const std::vector<Ref<T>>& list, const T* item) {
        return std::any_of(list.begin(), list.end(), [&](const Ref<T>& r) { return r.Get() == item; });
    }
    bool InBarracksList(const BarracksController* b) const { return Listed(wave->barracksControllers, b); }

    // The nearest mesh point to a building's ground point: its obstacle's edge.
    Vec3 OnMesh(const Vec3& near, float radius = 8) {
        Vec3 out;
        EXPECT_TRUE(scene().navigation->SamplePosition(near, radius, out)) << "no mesh near " << near.x << ", " << near.z;
        return out;
    }
    // A unit walking from `from` gets to `to`: the path's last corner is where it was sent.
    ::testing::AssertionResult Reaches(const Vec3& from, const Vec3& to) {
        std::vector<Vec3> corners;
        const Vec3 a = OnMesh(from), b = OnMesh(to);
        if (!scene().navigation->CalculatePath(a, b, corners) || corners.empty())
            return ::testing::AssertionFailure() << "no path";
        const Vec3 end = corners.back();
        const float miss = std::hypot(end.x - b.x, end.z - b.z);
        if (miss > 0.3f) return ::testing::AssertionFailure() << "the path ends " << miss << " m short";
        return ::testing::AssertionSuccess();
    }

    TempDir dir;
    std::unique_ptr<World> world;
    WaveController* wave = nullptr;
};

TEST_F(LevelContent, TheEnemyBaseGrowsByOneInactiveBuildingALevelForTenLevels) {
    ASSERT_EQ(wave->newBuilginsEnemy.size(), 10u);
    SceneObject* headquarters = scene().Find("EnemyBase/EnemyHeadquarters");
    // The buildings standing from level 1 include the headquarters, the one whose fall wins.
    bool hasHeadquarters = false;
    for (const auto& b : wave->anotherBuildingsEnemy) {
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->object().ActiveSelf()) << b->object().Path();
        EXPECT_EQ(b->_typeBuildings, TypeBuildings::Enemy) << b->object().Path();
        hasHeadquarters = hasHeadquarters || (&b->object() == headquarters && b->isMainBuildings);
    }
    EXPECT_TRUE(hasHeadquarters);

    std::set<const SceneObject*> seen;
    for (size_t i = 0; i < wave->newBuilginsEnemy.size(); ++i) {
        const auto& b = wave->newBuilginsEnemy[i];
        ASSERT_TRUE(b) << "entry " << i;
        const SceneObject& o = b->object();
        SCOPED_TRACE(o.Path());
        EXPECT_TRUE(seen.insert(&o).second) << "listed twice";
        EXPECT_FALSE(AuthoredActive(o.Path())) << "authored shown, before its level";
        // A fresh store is at level 1: the level set-up has shown the first entry only.
        EXPECT_EQ(o.ActiveSelf(), i == 0);
        EXPECT_EQ(Listed(wave->anotherBuildingsEnemy, b.Get()), i == 0);
        EXPECT_EQ(b->_typeBuildings, TypeBuildings::Enemy);
        EXPECT_FALSE(b->isMainBuildings);
        EXPECT_EQ(o.layer, scene().LayerIndex("EnemyBuilding"));
        const Vec3 at = o.transform.Position();
        EXPECT_TRUE(at.x >= -40 && at.x <= 40 && at.z >= 78 && at.z <= 120) << at.x << ", " << at.z;
        if (auto* barracks = dynamic_cast<BarracksController*>(b.Get())) {
            // An enemy barracks trains from the level it joins at (entry i of its table, or the last).
            ASSERT_FALSE(barracks->capacityUnitEnemy.empty());
            const size_t joinAt = std::min(i, barracks->capacityUnitEnemy.size() - 1);
            EXPECT_GE(barracks->capacityUnitEnemy[joinAt], 1);
            EXPECT_TRUE(std::is_sorted(barracks->capacityUnitEnemy.begin(), barracks->capacityUnitEnemy.end()))
                << "a barracks never keeps fewer units at a higher level";
            EXPECT_TRUE(barracks->unitPrefab);
            ASSERT_TRUE(barracks->_pointsUnitsController);
            EXPECT_FALSE(barracks->_pointsUnitsController->allPoints.empty());
            EXPECT_TRUE(InBarracksList(barracks)) << "the wave timer would not pace it";
        }
    }
    // Most of what joins trains units.
    int barracks = 0;
    for (const auto& b : wave->newBuilginsEnemy) barracks += dynamic_cast<BarracksController*>(b.Get()) ? 1 : 0;
    EXPECT_GE(barracks, 6);
}

TEST_F(LevelContent, EachPlayerSlotAfterTheFirstIsAHiddenSiteOfABarracksWithItsOwnGroupAndWindow) {
    ASSERT_EQ(wave->allBarracksPlayer.size(), 10u);
    EXPECT_EQ(wave->allBarracksPlayer[0].Get(), scene().Find("Base/Barracks"));
    ASSERT_EQ(wave->buildControllersBarracks.size(), wave->allBarracksPlayer.size() - 1);
    // The bomb sites are no barracks slots (tests/scenarios/bombs_scenario_test.cpp checks them).
    for (const auto& bombSite : wave->buildControllersBomb)
        EXPECT_EQ(std::find(wave->allBarracksPlayer.begin(), wave->allBarracksPlayer.end(), bombSite),
                  wave->allBarracksPlayer.end());

    std::map<TypeBarracks, int> kinds{{scene().Find("Base/Barracks")->GetComponent<BarracksController>()->_typeBarracks, 1}};
    std::set<const PointsUnitsController*> groups{scene().Find("PlayerArmy/Barracks")->GetComponent<PointsUnitsController>()};
    std::set<const SceneObject*> windows{scene().Find("BarracksWindow")};
    for (size_t i = 1; i < wave->allBarracksPlayer.size(); ++i) {
        SceneObject* slot = wave->allBarracksPlayer[i].Get();
        ASSERT_NE(slot, nullptr) << "slot " << i;
        SCOPED_TRACE(slot->Path());
        EXPECT_FALSE(AuthoredActive(slot->Path()));
        EXPECT_FALSE(slot->ActiveSelf());
        auto* site = slot->GetComponent<BuildController>();
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(wave->buildControllersBarracks[i - 1].Get(), site) << "the site list is out of level order";
        ASSERT_TRUE(site->completeBuilding);
        EXPECT_FALSE(AuthoredActive(site->completeBuilding->Path()));
        EXPECT_FALSE(site->completeBuilding->ActiveSelf());
        // A later barracks shows nothing after it, but for the bomb site the Hummer factory leads on to.
        EXPECT_TRUE(!site->nextConstruction ||
                    (site->tutorialBomb && site->nextConstruction.Get() == &site->tutorialBomb->object()))
            << "a later barracks shows nothing after it but its bomb site";
        auto* barracks = site->completeBuilding->GetComponent<BarracksController>();
        ASSERT_NE(barracks, nullptr);
        EXPECT_EQ(barracks->_typeBuildings, TypeBuildings::Player);
        EXPECT_EQ(barracks->buildController.Get(), site) << "its fall would not bring its site back";
        EXPECT_TRUE(InBarracksList(barracks));
        EXPECT_TRUE(barracks->unitPrefab);
        EXPECT_TRUE(barracks->unitPrefabAD);
        EXPECT_GT(barracks->currentCapacityUnitPlayer, 0);
        // A kind's capacity is saved under the kind's name, so a second barracks of a kind must
        // leave the buying to the first, or one purchase would overwrite the other.
        if (kinds[barracks->_typeBarracks]++ > 0) {
            EXPECT_EQ(barracks->maximumCapacityUnitsPlayer, 0) << "a second " << EnumName(barracks->_typeBarracks) << " barracks sells places";
            EXPECT_EQ(barracks->maximumCapacityUnitsADPlayer, 0);
        } else {
            EXPECT_GT(barracks->maximumCapacityUnitsPlayer, barracks->currentCapacityUnitPlayer);
        }
        ASSERT_TRUE(barracks->_pointsUnitsController);
        EXPECT_TRUE(groups.insert(barracks->_pointsUnitsController.Get()).second) << "shares its rally group";
        const Vec3 group = barracks->_pointsUnitsController->object().transform.Position();
        EXPECT_TRUE(std::abs(group.x) > 14 && group.z >= 8 && group.z <= 14) << group.x << ", " << group.z;
        ASSERT_TRUE(barracks->barracksWindow);
        EXPECT_TRUE(windows.insert(barracks->barracksWindow.Get()).second) << "shares its window";
        for (SceneObject* text : {&barracks->capacityText->object(), &barracks->costText->object(),
                                  &barracks->textUnitAD->object(), barracks->iconAD.Get()})
            EXPECT_EQ(text->Path().rfind(barracks->barracksWindow->Path() + "/", 0), 0u) << text->Path();
    }
    // One slot a level, and the kinds the player unlocks are all different but for one.
    EXPECT_GE(kinds.size(), 9u);

    ASSERT_EQ(wave->unlockedDescriptions.size(), wave->allBarracksPlayer.size() - 1);
    ASSERT_EQ(wave->unlockedIcon.size(), wave->unlockedDescriptions.size());
    const std::vector<std::string> sprites = GeneratedImageNames();
    for (size_t i = 0; i < wave->unlockedIcon.size(); ++i) {
        EXPECT_FALSE(wave->unlockedDescriptions[i].empty());
        EXPECT_NE(std::find(sprites.begin(), sprites.end(), wave->unlockedIcon[i].name), sprites.end())
            << "no sprite '" << wave->unlockedIcon[i].name << "'";
    }
}

// Every later barracks, once its site is built and shown, trains its own kind into its own group,
// and its window's buttons buy for it and close it.
TEST_F(LevelContent, ABuiltSlotTrainsIntoItsGroupAndItsWindowBuysForIt) {
    {
        auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        for (size_t i = 1; i < wave->allBarracksPlayer.size(); ++i)
            seed->prefs.SetInt(wave->allBarracksPlayer[i]->name, 1);
        seed->prefs.SetInt("CapacitySoldier", 3);  // the base's barracks went first
        seed->prefs.SetInt("CapacitySoldierAD", 0);
        seed->prefs.SetInt("CostSoldier", 40);
        seed->prefs.SetInt("Money", 100000);
    }
    Load();
    auto* hero = scene().FindFirst<PlayerController>();
    std::vector<BarracksController*> built;
    for (size_t i = 1; i < wave->allBarracksPlayer.size(); ++i) {
        wave->allBarracksPlayer[i]->SetActive(true);  // as the level set-up shows a slot
        auto* site = wave->allBarracksPlayer[i]->GetComponent<BuildController>();
        EXPECT_FALSE(wave->allBarracksPlayer[i]->ActiveSelf()) << "a built site hides itself";
        ASSERT_TRUE(site->completeBuilding->ActiveSelf()) << site->completeBuilding->Path();
        built.push_back(site->completeBuilding->GetComponent<BarracksController>());
    }
    Step(scene(), 60 * 12);
    for (BarracksController* b : built) {
        SCOPED_TRACE(b->object().Path());
        std::vector<BotController*> units;
        b->_pointsUnitsController->object().GetComponentsInChildren(units);
        ASSERT_FALSE(units.empty()) << "trained nothing in 12 s";
        for (BotController* u : units) {
            EXPECT_EQ(u->_typeBot, TypeBot::Player);
            EXPECT_EQ(u->typeBarracks, b->_typeBarracks);
        }

        const std::string window = b->barracksWindow->Path();
        b->ChangeBarracksWindow(true);  // the zone's first touch comes with construction
        b->ChangeBarracksWindow(true);
        ASSERT_TRUE(b->barracksWindow->ActiveSelf());
        const int capacity = b->currentCapacityUnitPlayer, cost = b->currentCost, money = hero->CurrentMoney();
        scene().input.clicks.push_back(window + "/Panel/Buy");
        Step(scene(), 2);
        if (b->maximumCapacityUnitsPlayer > 0) {
            EXPECT_EQ(b->currentCapacityUnitPlayer, capacity + 1);
            EXPECT_EQ(hero->CurrentMoney(), money - cost);
            EXPECT_EQ(world->prefs.GetInt("Capacity" + EnumName(b->_typeBarracks)), capacity + 1);
        } else {
            EXPECT_EQ(b->currentCapacityUnitPlayer, capacity);
            EXPECT_EQ(hero->CurrentMoney(), money);
            EXPECT_EQ(scene().Find(window + "/Panel/Buy/Cost")->GetComponent<Text>()->text, "MAX");
        }
        scene().input.clicks.push_back(window + "/Panel/Close");
        Step(scene(), 2);
        EXPECT_FALSE(b->barracksWindow->ActiveSelf());
    }
}

// The navigation mesh leaves every building and group within reach: units come out of each door
// and get to their spots, and from there to the other side's march point; the plots of buildings
// still to come are cut out of the mesh from the start, so nobody walks into one when it appears.
TEST_F(LevelContent, UnitsReachEverySpotEveryBuildingAndBothMarchPoints) {
    const Vec3 playerMarch = scene().Find("Base/MarchPoint")->transform.Position();
    const Vec3 enemyMarch = scene().Find("EnemyBase/MarchPoint")->transform.Position();
    std::vector<BarracksController*> barracks;
    for (const auto& b : wave->newBuilginsEnemy)
        if (auto* bc = dynamic_cast<BarracksController*>(b.Get())) barracks.push_back(bc);
    for (size_t i = 1; i < wave->allBarracksPlayer.size(); ++i)
        barracks.push_back(wave->allBarracksPlayer[i]->GetComponent<BuildController>()->completeBuilding->GetComponent<BarracksController>());
    for (BarracksController* b : barracks) {
        SCOPED_TRACE(b->object().Path());
        const Vec3 door = b->unitSpawn->transform.Position();
        for (const auto& spot : b->_pointsUnitsController->allPoints)
            EXPECT_TRUE(Reaches(door, spot->transform.Position())) << spot->Path();
        const Vec3 spot = b->_pointsUnitsController->allPoints.front()->transform.Position();
        EXPECT_TRUE(Reaches(spot, b->_typeBuildings == TypeBuildings::Player ? enemyMarch : playerMarch));
        // Its plot: the middle of the building is off the mesh before the building is there.
        Vec3 middle;
        const Vec3 at = b->object().transform.Position();
        ASSERT_TRUE(scene().navigation->SamplePosition(at, 8, middle));
        EXPECT_GT(std::hypot(middle.x - at.x, middle.z - at.z), 1.5f) << "walkable under the building";
    }
    // The plots shape the mesh only: the hero, the units and the shots pass over them.
    const int plot = scene().LayerIndex("Plot");
    for (const char* plots : {"Base/Plots", "EnemyBase/Plots"}) {
        std::vector<Collider*> colliders;
        scene().Find(plots)->GetComponentsInChildren(colliders);
        EXPECT_GE(colliders.size(), 9u);
        for (Collider* c : colliders) {
            EXPECT_EQ(c->object().layer, plot) << c->object().Path();
            for (int other = 0; other < 32; ++other)
                EXPECT_FALSE(scene().physics->LayersCollide(plot, other)) << "meets layer " << other;
        }
    }
    // The enemy's other buildings can be walked up to from the player's side.
    for (const auto& b : wave->newBuilginsEnemy)
        EXPECT_TRUE(Reaches(enemyMarch, b->object().transform.Position())) << b->object().Path();
}


// Level 10 with every barracks of both sides built: up to the first wave every unit either has
// taken up its post or is still on its way there; none stops short of a spot that a neighbour of
// its size keeps it from (it would never stand, and so never march).
TEST(LevelTen, EveryUnitTakesUpItsPostOrIsOnItsWay) {
    TempDir dir;
    {
        auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
                 {"PrivacyPolicy", 1}, {"ConfirmSkin", 1}, {"NumberWave", 10}, {"IsActiveWave", 1}, {"BuildMine", 1},
                 {"currentResourceBuildMine", 6}, {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10},
                 {"CurrentBuild", 2}})
            seed->prefs.SetInt(key, value);
        for (const char* slot : {"MeleeBarracks", "SniperBarracks", "RocketBarracks", "TankFactory", "HummerFactory",
                                 "MovementTurretFactory", "Airfield", "Helipad", "RifleBarracks"})
            seed->prefs.SetInt(std::string("Build") + slot, 1);
    }
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    auto* wave = scene.FindFirst<WaveController>();
    ASSERT_NE(wave, nullptr);
    Step(scene, 60 * 27);
    ASSERT_FALSE(wave->isStartWave);
    std::map<const BotController*, Vec3> before;
    for (BotController* unit : scene.FindAll<BotController>()) before[unit] = unit->transform().Position();
    Step(scene, 60 * 2 + 30);
    ASSERT_FALSE(wave->isStartWave);
    std::set<TypeBarracks> kinds;
    int standing = 0;
    for (BotController* unit : scene.FindAll<BotController>()) {
        kinds.insert(unit->typeBarracks);
        if (unit->isStayOnPoint) {
            ++standing;
            continue;
        }
        const auto was = before.find(unit);
        if (was == before.end()) continue;  // just trained
        const Vec3 now = unit->transform().Position();
        EXPECT_GT(std::hypot(now.x - was->second.x, now.z - was->second.z), 1.0f)
            << unit->object().Path() << " is stuck at " << now.x << ", " << now.z;
    }
    EXPECT_EQ(kinds.size(), 9u) << "every kind is trained at level 10";
    EXPECT_GE(standing, 30);
}

}  // namespace
}  // namespace outpost::testing

namespace outpost::testing {
namespace {

// The authored level set up for each level number, from a store at that level: what of the
// enemy base is in play and how strong, and which player slots come back.
struct LevelCase {
    int level;
    bool activeWave;  // a wave timer has run before ("IsActiveWave")
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << "level " << c.level << (c.activeWave ? ", after a wave" : ", before any wave");
}

class LevelSetUp : public ::testing::TestWithParam<LevelCase> {
protected:
    void SetUp() override {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            seed->prefs.SetInt("NumberWave", GetParam().level);
            if (GetParam().activeWave) seed->prefs.SetInt("IsActiveWave", 1);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        wave = world->scene().FindFirst<WaveController>();
        ASSERT_NE(wave, nullptr);
        Step(world->scene(), 2);
    }
    TempDir dir;
    std::unique_ptr<World> world;
    WaveController* wave = nullptr;
};

TEST_P(LevelSetUp, EnemyBuildingsJoinByLevelAtTheLevelsHealthAndPlayerSlotsComeBackAfterAWave) {
    const int n = GetParam().level;
    const auto& joining = wave->newBuilginsEnemy;
    const int joined = std::min<int>(n, static_cast<int>(joining.size()));
    ASSERT_EQ(wave->numberWave, n);
    // The joined entries are shown, listed among the buildings in play, in level order after the
    // authored ones; the others wait hidden.
    const auto& inPlay = wave->anotherBuildingsEnemy;
    std::vector<const CompleteBuildingController*> listedEntries;
    for (const auto& b : inPlay)
        if (std::any_of(joining.begin(), joining.end(), [&](const auto& e) { return e.Get() == b.Get(); }))
            listedEntries.push_back(b.Get());
    ASSERT_EQ(static_cast<int>(listedEntries.size()), joined);
    for (int i = 0; i < static_cast<int>(joining.size()); ++i) {
        SCOPED_TRACE(joining[i]->object().Path());
        if (i < joined) {
            EXPECT_EQ(listedEntries[i], joining[i].Get());
        }
        EXPECT_EQ(joining[i]->object().ActiveSelf(), i < joined);
    }
    // Every enemy building standing is one in play, and each has 10 × n + 90 health.
    int standing = 0;
    for (CompleteBuildingController* b : world->scene().FindAll<CompleteBuildingController>()) {
        if (b->_typeBuildings != TypeBuildings::Enemy) continue;
        ++standing;
        EXPECT_TRUE(std::any_of(inPlay.begin(), inPlay.end(), [&](const auto& r) { return r.Get() == b; }))
            << b->object().Path() << " stands but is not in play";
    }
    const bool turretListed = wave->secondTurret && std::any_of(inPlay.begin(), inPlay.end(), [&](const auto& r) {
                                  return r.Get() == wave->secondTurret.Get();
                              });
    EXPECT_EQ(turretListed, wave->secondTurret && n > 3);
    EXPECT_EQ(standing, static_cast<int>(inPlay.size()))
        << "every building in play stands from the start, the second turret too";
    for (const auto& b : inPlay) {
        EXPECT_EQ(b->health, 10 * n + 90) << b->object().Path();
        EXPECT_EQ(b->healthPoints, 10 * n + 90) << b->object().Path();
    }
    // The joined barracks keep their table's entry for the level.
    for (int i = 0; i < joined; ++i) {
        auto* barracks = dynamic_cast<BarracksController*>(joining[i].Get());
        if (!barracks) continue;
        const auto& table = barracks->capacityUnitEnemy;
        EXPECT_EQ(barracks->currentCapacity, table[std::min<size_t>(n - 1, table.size() - 1)])
            << barracks->object().Path();
    }
    // The player's slots 1 .. n - 1 come back once a wave timer has run, their sites in the
    // guidance list in slot order.
    auto* hero = world->scene().FindFirst<PlayerController>();
    std::vector<const BuildController*> guided;
    for (const auto& site : hero->BuildControllers()) guided.push_back(site.Get());
    for (size_t i = 1; i < wave->allBarracksPlayer.size(); ++i) {
        const bool back = GetParam().activeWave && static_cast<int>(i) < joined;
        SCOPED_TRACE(wave->allBarracksPlayer[i]->Path());
        EXPECT_EQ(wave->allBarracksPlayer[i]->ActiveSelf(), back);
        const auto at = std::find(guided.begin(), guided.end(), wave->buildControllersBarracks[i - 1].Get());
        EXPECT_EQ(at != guided.end(), back);
        if (back && i > 1) {
            const auto before = std::find(guided.begin(), guided.end(), wave->buildControllersBarracks[i - 2].Get());
            EXPECT_LT(before, at);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSetUp,
                         ::testing::Values(LevelCase{1, true}, LevelCase{2, true}, LevelCase{3, true},
                                           LevelCase{4, true}, LevelCase{5, true}, LevelCase{5, false},
                                           LevelCase{6, true}, LevelCase{7, true}, LevelCase{8, true},
                                           LevelCase{9, true}, LevelCase{10, true}, LevelCase{10, false},
                                           LevelCase{12, true}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return "Level" + std::to_string(info.param.level) +
                                    (info.param.activeWave ? "" : "BeforeAnyWave");
                         });

}  // namespace
}  // namespace outpost::testing
