#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class OffscreenMarker;

// The rate-us window: rating opens the app's store page, declining closes the window; both
// answers are reported to analytics and stored under "RateUs" (0 never answered, 1 declined,
// 2 rated). While the window is open the game is paused and the `cameras` layers are hidden.
class RateUsController : public Component {
public:
    Ref<SceneObject> windowRateUs;
    std::vector<Ref<SceneObject>> cameras;
    Ref<OffscreenMarker> _offscreenMarker;

    // The level controller's request after the level-2 teleport. It opens nothing: the
    // window stays as the scene has it.
    void ShowWindowRateUs() {}
    void RateUs();
    void Cancel();

    // "after_level_4" while "RateUs" reads 0, "after_days_3" once it has been answered.
    std::string ShowReason() const;

    void OnStart() override;

    static void Reflect(Reflection<RateUsController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void InitializationSaves();
    void Resume();
};

}  // namespace outpost
