#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class ExoskeletonLogic;
class OffscreenMarker;
class PlayerController;
class Slider;

// The exoskeleton from level 2 on: its offer window when the hero reaches the patrolling body,
// the hero climbing in for a rewarded advertisement, the ride timer (doubled and restarted for
// a second advertisement) and the end of the ride, by time or by the exoskeleton's health.
class ExoskeletonController : public Component {
public:
    // Where the hero's body sits in the exoskeleton's hips, and where it goes back to.
    static constexpr float kSeatHeight = 0.0074f;
    static constexpr float kStepOutHeight = 0.1f;

    // --- set by the scene ---
    int exosceletonHP = 0;
    float duration = 0;
    Ref<ExoskeletonLogic> _exoskeletonLogic;
    Ref<PlayerController> _playerController;
    Ref<SceneObject> meshPlayer;
    Ref<SceneObject> hipsExoskeleton;
    Ref<OffscreenMarker> _offscreenMarker;
    std::vector<Ref<SceneObject>> cameraUpLayer;
    Ref<SceneObject> exoskeletonWindow;
    Ref<SceneObject> exoskeletonSystem;
    Ref<Slider> timerSlider;

    // --- run time ---
    float timer = 0;
    int multiplierTimer = 1;
    bool isClaimRewardMerge = false;
    bool isClaimRewardDuration = false;

    void OnStart() override { ActivateExoskeleton(); }
    void OnFrame() override { CheckADAction(); }

    // The body is there from level 2 on ("NumberWave" above 1).
    void ActivateExoskeleton();
    // The hero reached the body (a trigger binding): the offer opens and the body waits.
    void OpenExoskeletonWidnow();
    // The offer goes, with nothing left claimed for it; the body walks on if asked to.
    void CloseExoskeletonWindow(bool isNeedContinueMove);
    // The offer's accept button: a rewarded advertisement for the ride.
    void MergePlayer();
    // The ride HUD's button: the timer freezes until a rewarded advertisement doubles the ride.
    void IncreaseDuration();
    // The exoskeleton's health ran out during the ride.
    void DeathExoskeleton();
    // Grants what the gateway has confirmed.
    void CheckADAction();

    bool IsRiding() const;

    static void Reflect(Reflection<ExoskeletonController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Merge();
    // A ride of `duration` x `multiplierTimer`, or, resumed, on from the time it had left.
    Sequence RideTimer(bool resume = false);
    void TakeOutPlayer();
    void ShowLayers(bool shown);
};

}  // namespace outpost
