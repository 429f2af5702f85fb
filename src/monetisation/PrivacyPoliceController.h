#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The privacy-policy window: it lets the player read the policy and stays up until the player
// accepts it; accepting stores "PrivacyPolicy" = 1 and tells the ad SDK the user consents.
class PrivacyPoliceController : public Component {
public:
    Ref<SceneObject> privacyPoliceGameOjcet;

    void Accept();
    void PrivacyPolicyOpen();

    void OnStart() override;

    static void Reflect(Reflection<PrivacyPoliceController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void InitializationSaves();
};

}  // namespace outpost
