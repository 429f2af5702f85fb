#pragma once

#include "platform/render/Primitives.h"
#include "platform/render/Visual.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Draws one of the procedural shapes with a flat material colour. A colour with alpha below
// 1 is drawn blended after the solid objects; alpha 0 draws nothing at all.
class MeshRenderer : public Visual {
public:
    PrimitiveType primitive = PrimitiveType::Box;
    Color color{1, 1, 1, 1};
    Vec3 size{1, 1, 1};    // scales the shape before the object's own transform
    Vec3 offset{0, 0, 0};  // moves it in the object's local frame
    bool castShadows = true;
    bool receiveShadows = true;

    // The material colour, alpha included.
    Color GetColor() const { return color; }
    void SetColor(const Color& value) { color = value; }

    Mat4 ModelMatrix() const;
    void Submit(RenderQueue& queue) const override;

    static void Reflect(Reflection<MeshRenderer>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
