#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/AssetRefs.h"
#include "platform/core/Enum.h"
#include "platform/scene/Reflection.h"

namespace outpost {

enum class TextAlign { Left, Center, Right };
}  // namespace outpost
OUTPOST_ENUM(outpost::TextAlign, Left, Center, Right)

namespace outpost {

// A UI text. "<sprite=N>" in the string stays as written and is drawn as sprite N of
// `spriteSet` inline with the text.
class Text : public Component {
public:
    std::string text;
    float fontSize = 36;
    Color color{1, 1, 1, 1};
    TextAlign alignment = TextAlign::Center;
    std::vector<Sprite> spriteSet;

    const std::string& GetText() const { return text; }
    void SetText(const std::string& value) { text = value; }

    static void Reflect(Reflection<Text>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
