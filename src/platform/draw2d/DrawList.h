#pragma once

#include <string>
#include <vector>

#include "platform/core/MathTypes.h"

namespace outpost {

// Textured, coloured triangles for the 2D layers (UI, world-space UI, overlay). Batches
// keep the order things were added in; consecutive triangles with the same texture share
// one batch and so one draw call.
struct DrawVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

struct DrawBatch {
    std::string texture;  // sprite name; "" is plain white; kFontTexture is the glyph atlas
    size_t first = 0;     // first vertex
    size_t count = 0;     // vertices, three per triangle
};

inline const std::string kFontTexture = "#font";

struct DrawList {
    std::vector<DrawVertex> vertices;
    std::vector<DrawBatch> batches;

    void Clear() {
        vertices.clear();
        batches.clear();
    }
    bool Empty() const { return vertices.empty(); }
    // Corners in order around the quad; uv of the first and third corner.
    void AddQuad(const std::string& texture, const Vec3 (&corners)[4], Vec2 uv0, Vec2 uv1, const Vec4& color) {
        const Vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
        AddTriangle(texture, {corners[0], uvs[0], color}, {corners[1], uvs[1], color}, {corners[2], uvs[2], color});
        AddTriangle(texture, {corners[0], uvs[0], color}, {corners[2], uvs[2], color}, {corners[3], uvs[3], color});
    }
    void AddTriangle(const std::string& texture, const DrawVertex& a, const DrawVertex& b, const DrawVertex& c) {
        if (batches.empty() || batches.back().texture != texture) batches.push_back({texture, vertices.size(), 0});
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(c);
        batches.back().count += 3;
    }
};

}  // namespace outpost
