/*
 * Creates one mark per unit and switches it on or off with the colour-blind setting. A new mark
 * reads the setting itself, while Refresh carries later changes to existing ones.
 */
#include "presentation/SideMark.h"

#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "presentation/ReadabilitySettings.h"

namespace outpost {



void SideMark::OnStart() {
    if (!markPrefab) return;
    SceneObject* mark = scene().Instantiate(markPrefab, &object());
    if (!mark) return;
    // Multiplies the authored size: 0.5 with a scale of 2 gives 1.
    mark->transform.localScale *= scale;
    // Must be stored before Show, which finds the mark through this reference.
    mark_ = mark;
        Show(ReadabilitySettings::ColorBlindMode(world().prefs));
}

void SideMark::Show(bool shown) {
    if (SceneObject* mark = mark_.Get(); mark && mark->ActiveSelf() != shown) mark->SetActive(shown);
}

bool SideMark::IsMarkShown() const {
    const SceneObject* mark = mark_.Get();
    return mark && mark->ActiveInHierarchy();
}

void SideMark::Refresh(Scene& scene, bool shown) {
    for (SideMark* m : scene.FindAll<SideMark>(true)) m->Show(shown);
}

void SideMark::Reflect(Reflection<SideMark>& r) {
    r.Field("markPrefab", &SideMark::markPrefab);
    r.Field("scale", &SideMark::scale);
}

}  // namespace outpost
