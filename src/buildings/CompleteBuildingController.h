#pragma once

#include <string>
#include <utility>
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
//
// A building with a window gives it through WindowObject(), names its zone entry point after
// the window and has it call ChangeBuildingWindow, and keeps one claim flag per paid action:
// ClearRewardClaims clears them all, GrantConfirmedRewards runs PollReward for each in a fixed
// order. Its upgrade buttons go through PayUpgrade and its UpdateText through UpdateButtonFace.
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
    // The window's close request is under way: the interstitial the next poll waits for.
    bool isClaimInterReward = false;

    SceneObject* DamageTextPlace() const { return damageTextPlace.Get(); }
    int HealthPoints() const { return healthPoints; }
    int Health() const { return health; }
    bool IsDestroy() const { return isDestroy; }
    TypeBuildings GetTypeBuildings() const { return _typeBuildings; }

    void OnEnable() override { InitializationBuild(); }
    // A building hidden (destroyed) with its window open: nothing polls that window any more
    // and the hero cannot leave a zone that is gone, so the window goes now, with nothing
    // claimed, and the camera lets go of the hero.
    void OnDisable() override;
    void OnFrame() override { CheckADAction(); }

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

    // --- the upgrade window ---
    // The zone entry point's work: the first zone event after construction only creates the
    // "FirstOpen" + name key; later ones open the window, or ask for it to close.
    void ChangeBuildingWindow(bool isOpen);
    virtual void OpenWindow() { ChangeWindow(true); }
    // The window's close button: closes at once, with nothing left claimed.
    void CloseWindow();
    virtual void ChangeWindow(bool isOpen);
    virtual void UpdateText() {}
    // Each frame: grants confirmed rewards, then closes the window once its interstitial is in.
    void CheckADAction();

    static void Reflect(Reflection<CompleteBuildingController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    virtual SceneObject* WindowObject() const { return nullptr; }
    // Clears every reward claim flag of the window.
    virtual void ClearRewardClaims() {}
    // Runs PollReward for each reward claim flag of the window, in its fixed order.
    virtual void GrantConfirmedRewards() {}

    // Runs the grant when the gateway confirms the claim `claim` stands for; the grant clears it.
    template <class Grant>
    void PollReward(bool claim, Grant&& grant) {
        if (IsRewardConfirmed(claim)) std::forward<Grant>(grant)();
    }
    // An upgrade button: with money for `cost`, pays it, raises the price by `intervalCost`
    // and grants at once; otherwise asks for a rewarded ad under `claim`, which the poll then
    // grants for free, leaving the price as it is.
    template <class Grant>
    void PayUpgrade(int& cost, int intervalCost, bool& claim, const std::string& placement, Grant&& grant) {
        if (PayWithMoney(cost, intervalCost))
            std::forward<Grant>(grant)();
        else
            RequestReward(claim, placement);
    }
    // Takes `cost` from the hero's wallet and raises it by `intervalCost`, if the hero has it.
    bool PayWithMoney(int& cost, int intervalCost);
    // Claims `claim` alone and asks the gateway for a rewarded ad with `placement`.
    void RequestReward(bool& claim, const std::string& placement);
    bool CanPay(int cost) const;
    // The upgrade button's face for the price `cost`: the ad face while the hero cannot pay
    // (the price label left as it was), else the price on the money face.
    void UpdateButtonFace(int cost, Text* costLabel, SceneObject* textAD, SceneObject* textCoin, Image* button);

private:
    bool IsRewardConfirmed(bool claim);
    Sequence SettingsSequence(bool isWindowOpen);
};

}  // namespace outpost
