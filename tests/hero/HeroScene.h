/*
 * Builds a world for the hero tests out of scene and template text held in this header, so a test
 * controls every number it checks. Load makes the world, registers the templates, reads the scene
 * and only then looks up the components, because the scene names the templates by path and the
 * lookups need its objects. The fixture owns the world and keeps plain pointers into it. Until
 * Load has run, world and those pointers are null, so every helper has to be called after it.
 */
#pragma once

#include <string>

#include "TestWorld.h"
#include "construction/BuildController.h"
#include "construction/ResourceController.h"
#include "construction/SpawnResource.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "hero/TouchDynamicJoystick.h"
#include "presentation/OffscreenMarker.h"
#include "units/TextController.h"

namespace outpost::testing {

// A small level: the hero with its stack, HUD counters and sounds, a guidance marker, a camera,
// the deposit respawner and two construction sites. Deposits are placed by each test.
inline const char* kHeroScene = R"({
  "layers": ["Default", "Ground", "Player", "Resource", "Building"],
  "objects": [
    { "name": "Camera", "position": [0, 20, -15], "rotation": [50, 0, 0], "components": [ { "type": "Camera" } ] },
    { "name": "Sounds", "components": [ { "type": "SoundManager",
        "miningSound": { "ref": "Sounds/Mining" }, "buildSound": { "ref": "Sounds/Build" } } ],
      "children": [
        { "name": "Mining", "components": [ { "type": "AudioSource", "clip": "mining_hit" } ] },
        { "name": "Build", "components": [ { "type": "AudioSource", "clip": "build_piece" } ] } ] },
    { "name": "Marker", "components": [ { "type": "OffscreenMarker" } ] },
    { "name": "Respawner", "components": [ { "type": "SpawnResource",
        "fullResourcePrefab": "templates/test_deposit.json", "cooldonwSpawn": 1.0 } ] },
    { "name": "HUD", "children": [
        { "name": "Money", "components": [ { "type": "Text" } ] },
        { "name": "Resources", "components": [ { "type": "Text" } ] },
        { "name": "Army", "components": [ { "type": "Text" } ] },
        { "name": "HealthText", "components": [ { "type": "Text" } ] },
        { "name": "HealthBar", "components": [ { "type": "Slider" } ] } ] },
    { "name": "Hero", "layer": "Player", "components": [
        { "type": "RigidBody", "useGravity": false, "freezeRotationX": true, "freezeRotationZ": true },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "Animator" },
        { "type": "MovementPlayer", "maximumSpeed": 5, "speedRotation": 4 },
        { "type": "PlayerController", "health": 100,
          "inventory": { "ref": "Hero/Stack" }, "pickaxe": { "ref": "Hero/Pickaxe" }, "weapon": { "ref": "Hero/Gun" },
          "textPlace": { "ref": "Hero/TextPlace" }, "resourcePrefab": ["templates/test_piece.json"],
          "resourcePrefabText": "templates/test_text.json", "moneyPrefabText": "templates/test_text.json",
          "_animator": { "ref": "Hero" }, "_offscreenMarker": { "ref": "Marker" }, "_soundManager": { "ref": "Sounds" },
          "currentMoneyText": { "ref": "HUD/Money" }, "currentResourceText": { "ref": "HUD/Resources" },
          "currentCountArmyText": { "ref": "HUD/Army" }, "healthText": { "ref": "HUD/HealthText" },
          "healthBar": { "ref": "HUD/HealthBar" },
          "progressionArmours": [ { "ref": "Hero/Armour0" }, { "ref": "Hero/Armour1" } ],
          "hairSkins": [ { "ref": "Hero/Hair" } ],
          "_buildControllers": [ { "ref": "SiteA" }, { "ref": "SiteB" } ] } ],
      "children": [
        { "name": "Stack" }, { "name": "Pickaxe", "active": false }, { "name": "Gun", "active": false },
        { "name": "TextPlace", "position": [0, 2, 0], "rotation": [30, 45, 10] },
        { "name": "Armour0" }, { "name": "Armour1", "active": false }, { "name": "Hair" } ] },
    { "name": "SiteA", "layer": "Building", "position": [10, 0, 0],
      "components": [ { "type": "BoxCollider", "size": [3, 2, 3] },
        { "type": "BuildController", "neededResource": 3, "currentResourceText": { "ref": "SiteA/Counter" },
          "completeBuilding": { "ref": "Mine" }, "nextConstruction": { "ref": "SiteB" },
          "constuction": [ { "parts": [ { "ref": "SiteA/P0" } ] }, { "parts": [ { "ref": "SiteA/P1" } ] } ] } ],
      "children": [ { "name": "Counter", "components": [ { "type": "Text" } ] },
                    { "name": "P0", "position": [1, 2, 3], "components": [ { "type": "PartController" } ] },
                    { "name": "P1", "position": [-1, 2, 0], "components": [ { "type": "PartController" } ] } ] },
    { "name": "Mine", "active": false, "position": [10, 0, 0] },
    { "name": "SiteB", "active": false, "position": [-10, 0, 0],
      "components": [ { "type": "BuildController", "neededResource": 5 } ] }
  ] })";

// Registers the templates under the same paths that the fields of kHeroScene use. A path changed
// here has to be changed in the scene text and in Deposit as well.
inline void PutHeroTemplates(World& w) {
    w.templates.Put("templates/test_piece.json", R"({ "name": "Piece",
        "components": [ { "type": "ResourceController", "typeResource": "InventoryResource", "speedResource": 8 } ] })");
    // The TextController refers to a Text that is listed after it on the same object, so that
    // reference can only be resolved once both components exist.
    w.templates.Put("templates/test_text.json", R"({ "name": "FloatingText",
        "components": [ { "type": "TextController", "cooldownDestroy": 1, "textChange": { "ref": ".", "component": "Text" } },
                        { "type": "Text" } ] })");
    // The collider of Rock is 1 high and centred at 0.5, so it spans 0 to 1 above the point where
    // the deposit is placed. Its drops start inactive under a sibling object. They share delay and
    // speed but carry different counts, 2 and 5, so a test can tell which of them was counted.
    w.templates.Put("templates/test_deposit.json", R"({ "name": "Deposit", "children": [
        { "name": "Rock", "layer": "Resource", "components": [
            { "type": "BoxCollider", "size": [1, 1, 1], "center": [0, 0.5, 0] },
            { "type": "ResourceController", "typeResource": "FullResource", "dropResource": { "ref": "Drops" },
              "mainPrefab": { "ref": "." } } ] },
        { "name": "Drops", "active": false, "children": [
            { "name": "Drop1", "components": [ { "type": "ResourceController", "typeResource": "DropResourse",
                "delayToCollect": 0.5, "speedResource": 6, "countCollectResource": 2 } ] },
            { "name": "Drop2", "components": [ { "type": "ResourceController", "typeResource": "DropResourse",
                "delayToCollect": 0.5, "speedResource": 6, "countCollectResource": 5, "isFakeResource": true } ] } ] } ] })");
}

class HeroTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, so that a test can choose its store file or pass
    // a changed scene. On a second call the new world is built before the assignment destroys the
    // old one, and pointers taken from the old world by the test itself no longer hold.
    void Load(const std::filesystem::path& prefs = {}, const std::string& sceneText = kHeroScene) {
        world = MakeWorld(prefs);
        PutHeroTemplates(*world);
        world->scene().LoadFromString(sceneText, "hero.json");
        // Looked up afresh on every Load, since the previous pointers belong to the previous
        // world.
        hero = scene().FindFirst<PlayerController>();
        movement = scene().FindFirst<MovementPlayer>();
        marker = scene().FindFirst<OffscreenMarker>();
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    // The result of Find is used without a check, so the name must be one that the loaded scene
    // contains, such as SiteA or SiteB.
    BuildController* Site(const char* name) { return scene().Find(name)->GetComponent<BuildController>(); }
    // Places a deposit unrotated (the quaternion is the identity, w first) and returns its root,
    // not the Rock child that carries the collider.
    SceneObject* Deposit(const Vec3& at) {
        Template t;
        t.path = "templates/test_deposit.json";
        // Points into the template cache of the world, so the Template itself can be a local while
        // its data lives on.
        t.data = &world->templates.Get(t.path);
        return scene().Instantiate(t, at, Quat(1, 0, 0, 0));
    }
    // Returns the first object the marker still tracks, or null when there is none. Entries whose
    // reference is empty are passed over, so a list that is not empty can still give null.
    SceneObject* Tracked() {
        for (auto& r : marker->TrackedObjects())
            if (r) return r.Get();
        return nullptr;
    }

    std::unique_ptr<World> world;
    // These three point to components owned by the scene and are valid only as long as both the
    // world and the component live.
    PlayerController* hero = nullptr;
    MovementPlayer* movement = nullptr;
    OffscreenMarker* marker = nullptr;
};

}  // namespace outpost::testing
