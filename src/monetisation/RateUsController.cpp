/*
 * Handles the player's answer in the rate-us window. RateUs and Cancel both work out the reason,
 * resume the game, report the event, save the answer and hide the window; RateUs also switches the
 * cameras on and opens the store link. The saved answer decides the reason reported next time, so
 * the reason must be read before the answer is overwritten.
 */
#include "monetisation/RateUsController.h"

#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "monetisation/AppEvents.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

namespace {
// The first three values are saved in the prefs; the two rate results below go only to analytics.
constexpr int kNotAnswered = 0;
constexpr int kDeclined = 1;
constexpr int kRated = 2;
constexpr int kRateResultRated = 5;
constexpr int kRateResultDeclined = 0;
}  // namespace

void RateUsController::OnStart() {
    InitializationSaves();
}

void RateUsController::InitializationSaves() {
    // Written only when the key is absent, so an answer from an earlier run survives.
    if (!world().prefs.HasKey(keys::RateUs)) world().prefs.SetInt(keys::RateUs, kNotAnswered);
}

std::string RateUsController::ShowReason() const {
    // A saved 0 gives "after_level_4"; 1 or 2, an earlier refusal or rating, gives "after_days_3".
    return world().prefs.GetInt(keys::RateUs) != kNotAnswered ? "after_days_3" : "after_level_4";
}

void RateUsController::Resume() {
    scene().time.timeScale = 1;
    if (OffscreenMarker* marker = _offscreenMarker.Get()) marker->ActivateMarker();
}

void RateUsController::RateUs() {
    // Taken before SetInt below: once 2 is saved, even a first answer would be reported as
    // "after_days_3".
    const std::string reason = ShowReason();
    for (const Ref<SceneObject>& layer : cameras)
        if (layer) layer->SetActive(true);
    Resume();
    AppEvents::RateUs(world(), reason, kRateResultRated);
    if (windowRateUs) windowRateUs->SetActive(false);
    world().prefs.SetInt(keys::RateUs, kRated);
    // A link the configuration refused was reported when it was read; there is nothing to open.
    if (const std::string& link = LinksConfig::Get(world()).storeLink; !link.empty())
        world().device.OpenURL(link);
}

void RateUsController::Cancel() {
    const std::string reason = ShowReason();
    Resume();
    AppEvents::RateUs(world(), reason, kRateResultDeclined);
    world().prefs.SetInt(keys::RateUs, kDeclined);
    if (windowRateUs) windowRateUs->SetActive(false);
}

void RateUsController::Reflect(Reflection<RateUsController>& r) {
    r.Field("windowRateUs", &RateUsController::windowRateUs);
    r.Field("cameras", &RateUsController::cameras);
    r.Field("_offscreenMarker", &RateUsController::_offscreenMarker);
    r.Method("ShowWindowRateUs", &RateUsController::ShowWindowRateUs);
    r.Method("RateUs", &RateUsController::RateUs);
    r.Method("Cancel", &RateUsController::Cancel);
}

void RateUsController::DumpState(nlohmann::json& out) const {
    out["rateUs"] = {{"windowShown", windowRateUs && windowRateUs->ActiveSelf()}};
}

}  // namespace outpost
