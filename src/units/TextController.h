#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Text.h"

namespace outpost {

// A floating number above something (damage dealt, resources or coins gained): a piece of
// world-space UI text that removes its object `cooldownDestroy` seconds after its first frame.
class TextController : public Component {
public:
    float cooldownDestroy = 0;
    Ref<Text> textChange;

    void OnStart() override;
    void ChangeText(const std::string& text);

    // The one way floating texts are spawned: a copy of `floatingText` at the spot's world
    // position, turned only by the spot's pitch (yaw and roll 0). Null when the template is
    // empty or has no TextController on its root.
            // Numbers that come up at one spot while others still float there are fanned out beside
    // and above them, so a burst of hits reads as separate numbers, not as one smudge.
    static TextController* Spawn(Scene& scene, const Template& floatingText, const Transform& spot);
    Vec3 SpawnedAt() const { return spawnedAt_; }

    // A damage number of the spot `spot`: hits on it within kMergeSeconds of the number's birth
    // add up on it ("-12" rather than three "-4" on top of each other).
    static constexpr double kMergeSeconds = 0.4;
    void ShowDamage(SceneObject& spot, int damage);
    bool TakesDamageOf(const SceneObject& spot) const;
    void AddDamage(int damage);
    int DamageShown() const { return damageShown_; }
    static Quat PitchOnly(const Transform& spot);
    // "-{0}": damage dealt; "+{0} <sprite=0>": resources or coins gained.
    static std::string DamageText(int amount);
    static std::string GainText(int amount);

    static void Reflect(Reflection<TextController>& r);

private:
    Vec3 spawnedAt_{0};
    Ref<SceneObject> damageSpot_;
    int damageShown_ = 0;
    double bornAt_ = 0;
    Sequence DestroyAfterLifetime();
};

}  // namespace outpost
