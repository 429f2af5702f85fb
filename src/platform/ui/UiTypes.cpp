#include "platform/ui/UiTypes.h"

#include "platform/app/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace outpost {

void RegisterUiTypes(World& world) {
    world.types.Register<RectTransform>("RectTransform");
    world.types.Register<Canvas>("Canvas");
    world.types.Register<Text>("Text");
    world.types.Register<Image>("Image");
    world.types.Register<Slider>("Slider");
    world.types.Register<CanvasGroup>("CanvasGroup");
    world.types.Register<Button>("Button");
}

}  // namespace outpost
