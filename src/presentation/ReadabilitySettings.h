#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Prefs;
class Text;

// The two reading aids of the settings panel, each kept in the store under its own key:
// "TextSize", the size of every text in per cent (100, 125 or 150; anything else reads as
// 100), and "ColorBlindMode", 1 when the sides are also told apart by a mark under each
// enemy unit. A button cycles the size, another switches the mode; both apply at once.
class ReadabilitySettings : public Component {
public:
    static constexpr int kTextSizes[] = {100, 125, 150};

    Ref<Text> textSizeLabel;
    Ref<Text> colorBlindLabel;

    static int TextSize(const Prefs& prefs);
    static bool ColorBlindMode(const Prefs& prefs);

    void OnStart() override;
    void ChangeTextSize();
    void ChangeColorBlindMode();

    static void Reflect(Reflection<ReadabilitySettings>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Apply();
};

}  // namespace outpost
