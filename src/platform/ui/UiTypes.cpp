/*
 * Enters the seven UI component types in the application's type registry, each under its own class
 * name as a string, so the registry must already be in the AppContext when RegisterUiTypes runs.
 */
#include "platform/ui/UiTypes.h"

#include "platform/core/AppContext.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace outpost {

void RegisterUiTypes(AppContext& app) {
    TypeRegistry& types = app.Get<TypeRegistry>();
    types.Register<RectTransform>("RectTransform");
    types.Register<Canvas>("Canvas");
    types.Register<Text>("Text");
    types.Register<Image>("Image");
    types.Register<Slider>("Slider");
    types.Register<CanvasGroup>("CanvasGroup");
    types.Register<Button>("Button");
}

}  // namespace outpost
