#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/SceneSystem.h"
#include "platform/core/Signal.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/draw2d/DrawList.h"
#include "platform/draw2d/Rect.h"
#include "platform/ui/PointerHandler.h"

namespace outpost {

class AppContext;

class Scene;
class SceneObject;
class Canvas;
class Component;
class Font;
class Transform;

// Lays out the canvases, routes the pointer to the topmost element under it and builds what
// the renderer draws of the UI.
//
// Screen-space canvases cover the screen; their unit is a reference pixel of the 1080 x 1920
// portrait screen, and the scale factor (screen height / 1920) turns it into real pixels.
// Elements are laid out by their RectTransform inside their parent's rectangle (y up); an
// element without one fills its parent. World-space canvases hang at their object, facing
// the camera, `worldScale` metres per canvas unit.
//
// Input arrives in reference pixels, y down (script and shell); elements receive screen
// pixels, y up. A scripted click on an object path is a pointer down and up at the centre of
// that element.
class UiSystem : public SceneSystem, public DrawLayerSource {
public:
    struct Element {
        SceneObject* object = nullptr;
        Canvas* canvas = nullptr;
        Rect rect;  // canvas units, y up
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
        bool worldSpace = false;
    };

    // Where world-space canvases that face the camera look from (the main camera's
    // transform); null when the scene has no camera to face.
        using MainView = std::function<const Transform*()>;
    // The main camera's view-projection, for placing world-space canvases on the screen;
    // false when the scene has no camera.
    using MainProjection = std::function<bool(Mat4&)>;
    explicit UiSystem(Scene& scene, MainView mainView = {}, MainProjection mainProjection = {});
    ~UiSystem() override;
    static UiSystem* Of(const Scene& scene);
    // Reads the app's UI font now (it is otherwise read on the first text laid out), so a
    // damaged font file stops the start (SceneError) before anything else is touched.
    static const Font& LoadUiFont(AppContext& app);

    void OnInput() override;
    void OnRender() override;
    void OnEndOfFrame() override;
    void OnSceneLoaded() override;

    // Lays the canvases out now. The queries below lay out by themselves when the scene may
    // have changed since the last layout (a frame's render step or end has passed): a run that
    // asks nothing of the UI (headless) does not lay it out at all.
    void Layout();
        float ScaleFactor() const;
    // Every text is drawn this many times its font size (the player's text size setting).
    void SetTextScale(float scale);
    float TextScale() const { return textScale_; }
    // Screen pixels (y up) of a reference-screen point (y down), as the shells report them.
    Vec2 FromReference(Vec2 referencePixels) const;
    // The element's rectangle in screen pixels (y up); none for objects not on a
    // screen-space canvas or not shown.
    std::optional<Rect> ScreenRect(const SceneObject& object) const;
    // The element and the list stand until the next layout: the next frame's render step or
    // end, a pointer event or a call of Layout(). Hold neither across those.
    const Element* Find(const SceneObject& object) const;
    const std::vector<Element>& Elements() const { return Laid().elements_; }

    // The topmost element that takes the pointer at a screen position (y up).
    SceneObject* HitTest(Vec2 screen) const;
    // Pointer events in screen pixels (y up).
    void PointerDown(Vec2 screen);
    void PointerDrag(Vec2 screen);
    void PointerUp(Vec2 screen);
    // A click at the centre of the element at `path`; false (and a line on stderr) when there
    // is no shown element there.
        bool Click(const std::string& path);

    // Every press of a button that clicked it, after the button's own listeners ran (the game
    // hangs its click sound here).
    Signal<SceneObject&> onButtonClicked;

    // The frame's drawing of the UI, made when first asked for: a run that draws nothing
    // (headless) lays the UI out for the pointer but never fills these.
    const DrawList& ScreenDraw() const { return Drawn().screenDraw_; }
    const DrawList& WorldDraw() const { return Drawn().worldDraw_; }
    const Font& UiFont();

        // Where the world-space canvas was drawn this frame, in screen pixels (y up); none when it
    // was not drawn: hidden, off screen, or under the screen UI (see BuildDraw).
    std::optional<Rect> WorldCanvasScreenRect(const Canvas& canvas) const;
    // The screen-space elements that world-space canvases keep clear of: every drawn element
    // smaller than half the screen (a full-screen shade hides nothing), in screen pixels, y up.
    std::vector<Rect> ScreenOccluders() const;

    const DrawList* WorldLayer() const override { return &Drawn().worldDraw_; }
    const DrawList* ScreenLayer() const override { return &Drawn().screenDraw_; }
    GlyphAtlas Glyphs() override;

private:
    void LayoutChildren(SceneObject& parent, const Element& parentElement);
    // The canvases that are laid out: active, enabled and not inside another canvas.
    std::vector<Canvas*> RootCanvases() const;
    const UiSystem& Laid() const;
    void BuildDraw();
    const UiSystem& Drawn() const;
    void DrawElement(const Element& e, DrawList& list, const Mat4* toWorld);
    PointerHandler* HandlerOf(SceneObject* from) const;
    Component* ButtonOf(SceneObject* from) const;

        bool Draws(const Element& e) const;

    Scene& scene_;
    MainView mainView_;
        MainProjection mainProjection_;
    float textScale_ = 1;
    std::vector<std::pair<const Canvas*, Rect>> worldCanvasRects_;  // drawn this frame
    std::vector<Element> elements_;
    std::vector<std::pair<const SceneObject*, size_t>> index_;  // by object, for Find
    DrawList screenDraw_;
    DrawList worldDraw_;
    bool drawStale_ = false;    // the frame's drawing is still to be made
    bool layoutStale_ = true;   // the scene may have changed since the elements were laid out
    Ref<Component> pressed_;        // the pointer handler of the current press
    Ref<SceneObject> pressedClick_;  // the button the press began on
    Ref<SceneObject> pressedHit_;
    PointerData press_;
};

}  // namespace outpost
