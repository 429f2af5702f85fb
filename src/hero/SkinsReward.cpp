#include "hero/SkinsReward.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "monetisation/AdsController.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {

namespace {
constexpr int kUnlocked = 1;
}  // namespace

void SkinsReward::OnEnable() {
    if (world().prefs.GetInt(keys::UnlockedSkin(skinID)) == kUnlocked && rewardButton)
        rewardButton->SetActive(false);
}

void SkinsReward::OpenSkin() {
    // The shop is one window: asking for this skin withdraws a claim left on another one by an
    // advertisement that was not available, so one advertisement never unlocks two skins.
    for (SkinsReward* other : scene().FindAll<SkinsReward>())
        if (other != this) other->isClaimReward = false;
    isClaimReward = true;
    AdsController::ShowRewardAD(world(), "open_skin", false);
}

void SkinsReward::CheckADAction() {
    if (AdsController::CheckClaimReward(world(), isClaimReward)) RewardSkin();
}

void SkinsReward::RewardSkin() {
    isClaimReward = false;
    if (rewardButton) rewardButton->SetActive(false);
    world().prefs.SetInt(keys::UnlockedSkin(skinID), kUnlocked);
    AppEvents::SkinUnlock(world(), "hero", fmt::format("skin{0}", skinID), "epic", "specific_ads");
}

void SkinsReward::Reflect(Reflection<SkinsReward>& r) {
    r.Field("skinID", &SkinsReward::skinID);
    r.Field("rewardButton", &SkinsReward::rewardButton);
    r.Method("OpenSkin", &SkinsReward::OpenSkin);
}

void SkinsReward::DumpState(nlohmann::json& out) const {
    out["skinsReward"] = {{"skinID", skinID}, {"isClaimReward", isClaimReward}};
}

}  // namespace outpost
