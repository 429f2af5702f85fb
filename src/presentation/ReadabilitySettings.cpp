/*
 * Turns the two stored reading settings into what the player sees. Both change methods write the
 * new value first and then call Apply, which reads everything back from the store, so labels, text
 * scale and marks follow the stored values and no copy is kept in the component. OnStart fills in
 * missing keys and applies once, which brings a saved choice back.
 */
#include "presentation/ReadabilitySettings.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "presentation/SideMark.h"

namespace outpost {

int ReadabilitySettings::TextSize(const Prefs& prefs) {
    const int stored = prefs.GetInt(keys::TextSize);
    // A stored 110 is not in the list and so reads as 100.
    return std::find(std::begin(kTextSizes), std::end(kTextSizes), stored) != std::end(kTextSizes) ? stored : 100;
}

bool ReadabilitySettings::ColorBlindMode(const Prefs& prefs) { return prefs.GetInt(keys::ColorBlindMode) == 1; }

void ReadabilitySettings::OnStart() {
    Prefs& prefs = world().prefs;
    // Only missing keys are written, so a saved choice survives a restart.
    if (!prefs.HasKey(keys::TextSize)) prefs.SetInt(keys::TextSize, 100);
    if (!prefs.HasKey(keys::ColorBlindMode)) prefs.SetInt(keys::ColorBlindMode, 0);
    Apply();
}

void ReadabilitySettings::ChangeTextSize() {
    const int now = TextSize(world().prefs);
    const auto at = std::find(std::begin(kTextSizes), std::end(kTextSizes), now);
    // TextSize returns only listed sizes, so the search cannot fail and stepping past its result
    // is valid. From 150 the step reaches the end and wraps to 100; from 100 it gives 125.
    const auto next = std::next(at) == std::end(kTextSizes) ? std::begin(kTextSizes) : std::next(at);
    world().prefs.SetInt(keys::TextSize, *next);
    Apply();
}

void ReadabilitySettings::ChangeColorBlindMode() {
    // Any value other than 1 counts as off, so the press then stores 1.
    world().prefs.SetInt(keys::ColorBlindMode, ColorBlindMode(world().prefs) ? 0 : 1);
    Apply();
}

void ReadabilitySettings::Apply() {
    const int size = TextSize(world().prefs);
    // The scale is a factor: 125 per cent becomes 1.25.
    if (UiSystem* ui = UiSystem::Of(scene())) ui->SetTextScale(static_cast<float>(size) / 100.0f);
    if (Text* label = textSizeLabel.Get()) label->text = "Text " + std::to_string(size) + "%";
        if (Text* label = colorBlindLabel.Get()) label->text = ColorBlindMode(world().prefs) ? "Shapes: on" : "Shapes: off";
        // This reaches the marks that already exist; a unit that starts later reads the setting in
        // its own OnStart.
        SideMark::Refresh(scene(), ColorBlindMode(world().prefs));
}

void ReadabilitySettings::Reflect(Reflection<ReadabilitySettings>& r) {
    r.Field("textSizeLabel", &ReadabilitySettings::textSizeLabel);
    r.Field("colorBlindLabel", &ReadabilitySettings::colorBlindLabel);
    r.Method("ChangeTextSize", &ReadabilitySettings::ChangeTextSize);
    r.Method("ChangeColorBlindMode", &ReadabilitySettings::ChangeColorBlindMode);
}

void ReadabilitySettings::DumpState(nlohmann::json& out) const {
    out["readability"] = {{"textSize", TextSize(world().prefs)}, {"colorBlindMode", ColorBlindMode(world().prefs)}};
}

}  // namespace outpost
