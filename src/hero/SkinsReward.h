#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// A locked skin's item in the skins shop: its reward button unlocks the skin for a rewarded
// advertisement; an unlocked skin's button is hidden whenever the item is shown.
class SkinsReward : public Component {
public:
    // --- set by the scene ---
    int skinID = 0;
    Ref<SceneObject> rewardButton;

    // --- run time ---
    bool isClaimReward = false;

    void OnEnable() override;
    // Hidden with the shop: its claim ends with it, or a rewarded advertisement watched later
    // for something else would unlock the skin.
    void OnDisable() override { isClaimReward = false; }
    void OnFrame() override { CheckADAction(); }

    void OpenSkin();

    static void Reflect(Reflection<SkinsReward>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void CheckADAction();
    void RewardSkin();
};

}  // namespace outpost
