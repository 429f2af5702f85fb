/*
 * Spawns floating numbers, lets a damage number grow with later hits, and destroys its object
 * after a set time. Spawn only places the copy and leaves its text alone; ShowDamage then records
 * the spot and birth time that TakesDamageOf checks before a hit is added with AddDamage. Added
 * hits do not extend the lifetime, which runs from OnStart.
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
    if (Text* t = textChange.Get()) t->SetText(text);
}

Quat TextController::PitchOnly(const Transform& spot) {
    return QuatFromEuler({spot.EulerAngles().x, 0, 0});
}

TextController* TextController::Spawn(Scene& scene, const Template& floatingText, const Transform& spot) {
        if (!floatingText) return nullptr;
    const Vec3 at = spot.Position();
    int floating = 0;
    for (const TextController* t : scene.FindAll<TextController>())
        if (glm::length(t->spawnedAt_ - at) < 0.75f) ++floating;
    // Across the camera (the world's x) and a step up for each full fan.
    static constexpr float kFan[] = {0, 0.8f, -0.8f, 0.4f, -0.4f};
    // With 6 already floating, x is 0.8 and y 0.3; with 15, the number is back at the first place.
    const Vec3 offset(kFan[floating % 5], 0.3f * static_cast<float>((floating / 5) % 3), 0);
    SceneObject* copy = scene.Instantiate(floatingText, at + offset, PitchOnly(spot));
    TextController* text = copy ? copy->GetComponent<TextController>() : nullptr;
    // Keeps the unshifted spot, so the distance count above ignores the fan offset.
    if (text) text->spawnedAt_ = at;
    return text;
}

void TextController::ShowDamage(SceneObject& spot, int damage) {
    damageSpot_ = &spot;
    damageShown_ = damage;
    bornAt_ = scene().time.time;
    ChangeText(DamageText(damage));
}

bool TextController::TakesDamageOf(const SceneObject& spot) const {
    return damageSpot_.Get() == &spot && scene().time.time - bornAt_ < kMergeSeconds;
}

// Leaves bornAt_ alone: of hits at 0, 0.3 and 0.5 s, the last comes too late to merge.
void TextController::AddDamage(int damage) {
    damageShown_ += damage;
    ChangeText(DamageText(damageShown_));
}

std::string TextController::DamageText(int amount) {
    return fmt::format("-{0}", amount);
}

std::string TextController::GainText(int amount) {
    return fmt::format("+{0} <sprite=0>", amount);
}

void TextController::Reflect(Reflection<TextController>& r) {
    r.Field("cooldownDestroy", &TextController::cooldownDestroy);
    r.Field("textChange", &TextController::textChange);
    r.Method("ChangeText", &TextController::ChangeText);
}

}  // namespace outpost
