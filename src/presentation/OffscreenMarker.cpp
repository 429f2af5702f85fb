/*
 * Points the player at tracked objects by drawing on the overlay in immediate mode. Register fills
 * the list and picks the icon they share; on each overlay repaint every live entry is moved in
 * front of the camera, projected to the screen, clamped to a margin rectangle and drawn, with an
 * arrow added if the clamp moved it. Stored settings decide whether the marker's object may be
 * active, and an inactive object draws nothing.
 */
#include "presentation/OffscreenMarker.h"

#include <algorithm>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/ui/Overlay.h"

namespace outpost {

void OffscreenMarker::Initialization() {
    // Only the hiding is done here: an unfinished tutorial leaves the object as active or inactive
    // as it was.
    if (world().prefs.GetInt(keys::TutorialEnd) == 1) object().SetActive(false);
    _camera = Camera::Main(scene());
}

// The icon changes before the target is checked, so a null target still switches the picture for
// all objects already tracked. Registering the same object twice keeps one entry.
void OffscreenMarker::Register(SceneObject* target, TypeIcon typeIcon) {
    switch (typeIcon) {
        case TypeIcon::Resource:
            icon = iconResource;
            break;
        case TypeIcon::Building:
            icon = iconBuildings;
            break;
        case TypeIcon::InteractionBuildingExchange:
            icon = iconInteractionBuildingExchange;
            break;
        default:
            icon = iconInteractionBuildingLeveling;
            break;
    }
    if (!target) return;
    const bool known = std::any_of(_trackedObjects.begin(), _trackedObjects.end(),
                                   [target](const Ref<SceneObject>& r) { return r.Get() == target; });
    if (!known) _trackedObjects.emplace_back(target);
}

void OffscreenMarker::Remove() {
    _trackedObjects.clear();
}

void OffscreenMarker::ActivateMarker() {
    const Prefs& prefs = world().prefs;
    // Both keys must read 0, so a finished tutorial or active cheats leave the marker as it is.
    if (prefs.GetInt(keys::TutorialEnd) == 0 && prefs.GetInt(keys::CheatsActivate) == 0)
        object().SetActive(true);
}

void OffscreenMarker::DeactivateMarker() {
    object().SetActive(false);
}

Vec3 OffscreenMarker::FixBehindCamera(const Vec3& point) const {
    const Camera* camera = _camera.Get();
    if (!camera) return point;
    const Vec3 forward = camera->Forward();
    const float d = glm::dot(point - camera->Position(), forward);
    if (d > 0) return point;
    if (d == 0) return point + 0.00001f * forward;
    // Here d is negative, so this moves the point forward: 3 units behind (d = -3) becomes point +
    // 6 * forward, 3 units in front, with its sideways and vertical offset kept.
    return point - 2 * d * forward;
}

void OffscreenMarker::ChangedPositionMarker() {
    Overlay* overlay = Overlay::Of(scene());
    if (!overlay || !overlay->IsRepaint()) return;
    // The camera may be missing when the component starts, so the lookup is repeated on each
    // repaint until one is found.
    if (!_camera) Initialization();
    const Camera* camera = _camera.Get();
    // Initialization may have hidden the marker (the tutorial ended) or found no camera.
    if (!camera || !object().ActiveInHierarchy()) return;

    const Rect pixels = camera->PixelRect();
    const float W = pixels.width;
    const float H = pixels.height;

    // Sizes follow the screen height. At H = 1920 the icon is 76.8 square, the arrow about 61.4 by
    // 54.9, and their centres lie about 65.8 apart, which makes the two touch edge to edge.
    const float iconWidth = H / 25;
    const float iconHeight = H / 25;
    const float arrowWidth = iconWidth / 1.25f;
    const float arrowHeight = iconHeight / 1.4f;
    const float arrowDistance = iconWidth / 2 + arrowHeight / 2;

    // The limits are for the icon's centre and leave room for the arrow outside it: at H = 1920
    // minX is about 168.3, so an arrow pointing left ends 75 pixels from the edge.
    const float minX = iconWidth / 2 + arrowHeight + 75;
    const float maxX = W - iconWidth / 2 - arrowHeight - 75;
    const float minY = iconHeight / 2 + arrowHeight + 160;
    const float maxY = H - iconHeight / 2 - arrowHeight - 160;

    Mat4 centring(1);
    centring[3] = Vec4(-arrowWidth / 2, -arrowHeight / 2, 0, 1);

    const Color white{1, 1, 1, 1};
    // Walking backwards draws the oldest entry last, on top of the others; the test before the
    // decrement ends the loop at 0 without wrapping the unsigned index.
    for (size_t i = _trackedObjects.size(); i-- > 0;) {
        SceneObject* tracked = _trackedObjects[i].Get();
        if (!tracked || tracked->IsDestroyed()) continue;

        const Vec3 q = FixBehindCamera(tracked->transform.Position());
        const Vec3 s = camera->WorldToScreenPoint(q);
        // The projected point counts y upwards and the overlay downwards: with H = 1920, s.y =
        // 1900 becomes 20.
        const Vec2 g(s.x, H - s.y);

        Vec2 c;
        c.x = g.x < minX ? minX : (g.x > maxX ? maxX : g.x);
        c.y = g.y < minY ? minY : (g.y > maxY ? maxY : g.y);

        overlay->DrawTexture({c.x - iconWidth / 2, c.y - iconHeight / 2, iconWidth, iconHeight}, icon, white);

        const Vec2 v = g - c;
        // An unclamped point gives v = 0, which has no direction to normalise, so the icon stands
        // alone.
        if (glm::dot(v, v) <= 0.001f) continue;
        const Vec2 n = v / glm::length(v);
        const Vec2 a = c + arrowDistance * n;

        // The arrow's local y runs along -n, so the texture's top edge faces the object.
        Mat4 rotation(1);
        rotation[0] = Vec4(n.y, -n.x, 0, 0);
        rotation[1] = Vec4(-n.x, -n.y, 0, 0);
        rotation[2] = Vec4(0, 0, 1, 0);
        rotation[3] = Vec4(a.x, a.y, 0, 1);

        const Mat4 saved = overlay->Matrix();
        // The right-hand matrix applies first: the arrow's middle goes to the origin, is then
        // turned and lands on a. Swapped, it would swing around its corner.
        overlay->SetMatrix(rotation * centring);
        overlay->DrawTexture({0, 0, arrowWidth, arrowHeight}, arrow, white);
        // The matrix belongs to the shared overlay, and the next icon must be drawn with the saved
        // one.
        overlay->SetMatrix(saved);
    }
}

void OffscreenMarker::Reflect(Reflection<OffscreenMarker>& r) {
    r.Field("iconBuildings", &OffscreenMarker::iconBuildings);
    r.Field("iconResource", &OffscreenMarker::iconResource);
    r.Field("iconInteractionBuildingExchange", &OffscreenMarker::iconInteractionBuildingExchange);
    r.Field("iconInteractionBuildingLeveling", &OffscreenMarker::iconInteractionBuildingLeveling);
    r.Field("arrow", &OffscreenMarker::arrow);
    r.Method("Remove", &OffscreenMarker::Remove);
    r.Method("ActivateMarker", &OffscreenMarker::ActivateMarker);
    r.Method("DeactivateMarker", &OffscreenMarker::DeactivateMarker);
}

void OffscreenMarker::DumpState(nlohmann::json& out) const {
    nlohmann::json tracked = nlohmann::json::array();
    // An object that is gone is written as null, so the other entries keep their positions.
    for (const Ref<SceneObject>& r : _trackedObjects)
        tracked.push_back(r ? nlohmann::json(r->Path()) : nlohmann::json(nullptr));
    out["marker"] = {{"icon", icon.name}, {"tracked", tracked}};
}

}  // namespace outpost
