#pragma once

#include <memory>
#include <string>

#include "TestWorld.h"
#include "level/WaveController.h"
#include "monetisation/MonetisationFakes.h"
#include "units/BotController.h"

namespace outpost::testing {

// The level controller with its end-of-level calls counted.
class RecordingWaveController : public WaveController {
public:
    int wins = 0;
    int kills = 0;
    void Win() override { ++wins; }
    void KillPlayer() override { ++kills; }
    static void Reflect(Reflection<RecordingWaveController>& r) { r.Base<WaveController>(); }
};

// A stand-in unit that only counts the calls home to defend its headquarters.
class DefenceProbe : public BotController {
public:
    int defends = 0;
    void OnStart() override {}
    void DefendMainBuild() override { ++defends; }
    static void Reflect(Reflection<DefenceProbe>&) {}
};

inline void RegisterBuildingProbes(World& w) {
    w.types.Register<RecordingWaveController>("RecordingWaveController");
    w.types.Register<DefenceProbe>("DefenceProbe");
    RegisterMonetisationProbes(w);
    w.templates.Put("templates/test_text.json", R"({ "name": "FloatingText",
        "components": [ { "type": "TextController", "cooldownDestroy": 1, "textChange": { "ref": ".", "component": "Text" } },
                        { "type": "Text" } ] })");
    w.templates.Put("templates/test_explosion.json", R"({ "name": "Boom" })");
}

// The level's people and services every building needs: the level controller, the hero with
// its wallet, HUD and gun, the guidance marker, the camera rig and the overlay layer.
inline const char* const kLevelObjects = R"(
  { "name": "Level", "components": [ { "type": "RecordingWaveController" } ] },
  { "name": "Marker", "components": [ { "type": "OffscreenMarker" } ] },
  { "name": "UpLayer", "active": false },
  { "name": "Rig", "components": [
      { "type": "CameraController", "_virtualCamera": { "ref": "Rig/Virtual", "component": "VirtualCamera" },
        "speedCamera": 8, "defaultDistance": 12, "levelingDistacne": 8, "levelingOffset": [0, 2, 4] } ],
    "children": [ { "name": "Virtual", "components": [
        { "type": "VirtualCamera" }, { "type": "FramingTransposer", "cameraDistance": 12 } ] } ] },
  { "name": "HUD", "children": [
      { "name": "Money", "components": [ { "type": "Text" } ] },
      { "name": "Army", "components": [ { "type": "Text" } ] } ] },
  { "name": "Hero", "layer": "Player", "components": [
      { "type": "RigidBody", "useGravity": false, "freezeRotationX": true, "freezeRotationZ": true },
      { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
      { "type": "MovementPlayer", "maximumSpeed": 5, "speedRotation": 4 },
      { "type": "PlayerController", "health": 100,
        "weapon": { "ref": "Hero/Gun" }, "pickaxe": { "ref": "Hero/Pickaxe" }, "inventory": { "ref": "Hero/Stack" },
        "textPlace": { "ref": "Hero/TextPlace" }, "moneyPrefabText": "templates/test_text.json",
        "currentMoneyText": { "ref": "HUD/Money" }, "currentCountArmyText": { "ref": "HUD/Army" } } ],
    "children": [ { "name": "Gun", "active": false }, { "name": "Pickaxe" }, { "name": "Stack" },
                  { "name": "TextPlace", "position": [0, 2, 0] } ] })";

// What every building of these tests is given by the scene.
inline const char* const kBuildingRefs = R"(
  "_playerController": { "ref": "Hero" }, "_movementPlayer": { "ref": "Hero" },
  "_waveController": { "ref": "Level" }, "_cameraController": { "ref": "Rig" },
  "_offscreenMarker": { "ref": "Marker" }, "cameraUpLayer": { "ref": "UpLayer" },
  "explosion": "templates/test_explosion.json")";

// A scene of the level objects and `objects` (JSON objects, comma-separated), where every
// "$refs" stands for the building references above.
inline std::string LevelScene(const std::string& objects) {
    std::string body = objects;
    for (size_t at; (at = body.find("\"$refs\": 0")) != std::string::npos;)
        body.replace(at, 10, std::string(kBuildingRefs));
    return std::string(R"({ "layers": ["Default", "Ground", "Player", "Enemy", "Building", "UI"], "objects": [)") +
           kLevelObjects + "," + body + "]}";
}

// A world for the buildings' tests: probes registered, analytics recorded, an ad SDK the test
// answers for.
struct BuildingWorld {
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    ScriptedAdsSdk* sdk = nullptr;

    explicit BuildingWorld(const std::filesystem::path& prefs = {}) {
        world = MakeWorld(prefs);
        RegisterBuildingProbes(*world);
        analytics = InstallRecordingAnalytics(*world);
        auto s = std::make_unique<ScriptedAdsSdk>();
        sdk = s.get();
        world->ads = std::move(s);
    }
    Scene& scene() { return world->scene(); }
    SceneObject* Find(const std::string& path) { return world->scene().Find(path); }
    template <class T>
    T* Get(const std::string& path) {
        SceneObject* o = Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    bool Shown(const std::string& path) { return Find(path)->ActiveSelf(); }
    // A rewarded ad shown and watched to the end.
    void WatchAd() {
        const std::string unit = AdsController::adUnitReward(*world);
        sdk->Reward(unit);
        sdk->Hidden(unit);
    }
};

constexpr float kDt = 1.0f / 60;

}  // namespace outpost::testing
