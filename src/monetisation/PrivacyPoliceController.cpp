#include "monetisation/PrivacyPoliceController.h"

#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/World.h"
#include "platform/services/AdsSdk.h"

namespace outpost {

namespace {
constexpr int kNotAccepted = 0;
constexpr int kAccepted = 1;
}  // namespace

void PrivacyPoliceController::OnStart() {
    InitializationSaves();
}

// The window is authored open; once the policy has been accepted it is not asked again, in
// this run or any later one.
void PrivacyPoliceController::InitializationSaves() {
    Prefs& prefs = world().prefs;
    if (!prefs.HasKey(keys::PrivacyPolicy)) prefs.SetInt(keys::PrivacyPolicy, kNotAccepted);
    if (prefs.GetInt(keys::PrivacyPolicy) == kAccepted && privacyPoliceGameOjcet)
        privacyPoliceGameOjcet->SetActive(false);
}

void PrivacyPoliceController::Accept() {
    world().prefs.SetInt(keys::PrivacyPolicy, kAccepted);
    if (privacyPoliceGameOjcet) privacyPoliceGameOjcet->SetActive(false);
    if (world().ads) world().ads->SetHasUserConsent(true);
}

void PrivacyPoliceController::PrivacyPolicyOpen() {
    // A link the configuration refused was reported when it was read; there is nothing to open.
    if (const std::string& link = LinksConfig::Get(world()).privacyPolicy; !link.empty())
        world().device.OpenURL(link);
}

void PrivacyPoliceController::Reflect(Reflection<PrivacyPoliceController>& r) {
    r.Field("privacyPoliceGameOjcet", &PrivacyPoliceController::privacyPoliceGameOjcet);
    r.Method("Accept", &PrivacyPoliceController::Accept);
    r.Method("PrivacyPolicyOpen", &PrivacyPoliceController::PrivacyPolicyOpen);
}

void PrivacyPoliceController::DumpState(nlohmann::json& out) const {
    out["privacy"] = {{"windowShown", privacyPoliceGameOjcet && privacyPoliceGameOjcet->ActiveSelf()}};
}

}  // namespace outpost
