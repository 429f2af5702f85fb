#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class BuildController;
class CameraController;
class Image;
class MovementPlayer;
class OffscreenMarker;
class PlayerController;
class Slider;
class Text;
class WaveController;

// A completed building of either side: the mine, barracks, turret, exchanger, armoury,
// hospital and headquarters all stand on this. It owns health with its bar and number,
// damage and destruction (a player building goes back to its site, an enemy building pays 10
// coins, a headquarters ends the level), the saved maximum health of player buildings, and
// the machinery every upgrade window shares: opened from the interaction zone, closed through
// an interstitial request the gateway completes at once, paid with money or a rewarded ad.
class CompleteBuildingController : public Component {
public:
    // --- set by the scene ---
    bool isMainBuildings = false;
    TypeBuildings _typeBuildings = TypeBuildings::Player;
    Ref<MovementPlayer> _movementPlayer;
    Ref<PlayerController> _playerController;
    Ref<CameraController> _cameraController;
    Ref<WaveController> _waveController;
    Ref<BuildController> buildController;
    Ref<OffscreenMarker> _offscreenMarker;
    std::vector<Ref<SceneObject>> additiveObjects;
    int health = 0;  // maximum health; saved under "Health" + name for player buildings
    Ref<Slider> healthBar;
    Ref<Text> healthText;
    Ref<SceneObject> damageTextPlace;
    Sprite rewardButtonSprite;
    Sprite regularButtonSprite;
    Ref<SceneObject> tutorialWindow;
    Ref<SceneObject> cameraUpLayer;
    Template explosion;

    // --- run-time state ---
    int healthPoints = 0;
    bool isDestroy = false;
    SequenceHandle settingsHandle;

    SceneObject* DamageTextPlace() const { return damageTextPlace.Get(); }
    int HealthPoints() const { return healthPoints; }
    int Health() const { return health; }
    bool IsDestroy() const { return isDestroy; }
    TypeBuildings GetTypeBuildings() const { return _typeBuildings; }

    void OnEnable() override { InitializationBuild(); }

    // Every time the building is shown: extra objects on, saved health read, bar filled.
    void InitializationBuild();
    void InitializationSaves();
    void UpdateSaves();
    void InitializationHealth();
    void ChangeHealthBar();
    void ResetHealth();
    virtual void GetDamage(int damage);
    void IncreaseHealth(int healthUp);
    void ChangeHealthBuildingsBot(int value);
    void DestroyBuildings();
    void ChangeButtonVisual(SceneObject* textAD, SceneObject* textCoin, Image* button, const Sprite& sprite,
                            bool isActivateTextCoin, bool isActivateTextAD);
    void CloseTutorialWindow();
    void ChangeSettingsLevelingWindow(bool isWindowOpen);

    static void Reflect(Reflection<CompleteBuildingController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence SettingsSequence(bool isWindowOpen);
};

}  // namespace outpost
