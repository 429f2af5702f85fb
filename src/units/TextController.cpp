/*
 * Makes short-lived floating numbers: Spawn copies the template but leaves its text alone, so
 * ChangeText has to be called on the result. Removal is timed from OnStart, not from Spawn.
 */
#include "units/TextController.h"

#include <fmt/format.h>

#include "platform/core/Scene.h"

namespace outpost {

void TextController::OnStart() {
    StartSequence(DestroyAfterLifetime());
}

Sequence TextController::DestroyAfterLifetime() {
    co_await WaitForSeconds(cooldownDestroy);
    scene().Destroy(&object());
}

void TextController::ChangeText(const std::string& text) {
    // With no text component bound, the call does nothing.
    if (Text* t = textChange.Get()) t->SetText(text);
}

Quat TextController::PitchOnly(const Transform& spot) {
    // Euler angles (50, 30, 10) become (50, 0, 0).
    return QuatFromEuler({spot.EulerAngles().x, 0, 0});
}

TextController* TextController::Spawn(Scene& scene, const Template& floatingText, const Transform& spot) {
    if (!floatingText) return nullptr;
    SceneObject* copy = scene.Instantiate(floatingText, spot.Position(), PitchOnly(spot));
    return copy ? copy->GetComponent<TextController>() : nullptr;
}

std::string TextController::DamageText(int amount) {
    return fmt::format("-{0}", amount);
}

std::string TextController::GainText(int amount) {
    // Only {0} is replaced; the sprite tag stays literal, so 5 gives "+5 <sprite=0>".
    return fmt::format("+{0} <sprite=0>", amount);
}

void TextController::Reflect(Reflection<TextController>& r) {
    r.Field("cooldownDestroy", &TextController::cooldownDestroy);
    r.Field("textChange", &TextController::textChange);
    r.Method("ChangeText", &TextController::ChangeText);
}

}  // namespace outpost
