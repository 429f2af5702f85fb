/*
 * Builds the vertex, normal and index lists for the basic solids, each centred on the origin.
 * MakePrimitive picks the builder and the roundness: Box and Plane are assembled from flat quads,
 * Sphere also makes the capsule, and Tube makes both cylinder and cone. The builders keep no
 * shared state, so each call returns a fresh mesh. Positions and normals grow in step, because one
 * index addresses both lists.
 */
#include "platform/render/Primitives.h"

#include <cmath>

namespace outpost {

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends its own four vertices rather than reusing existing ones, since a box corner needs a
// different normal on each face; a box therefore has 24 vertices and 36 indices. Corners must
// follow the outline in order, as the quad is split along a-c. The callers list them
// counter-clockwise as seen from the side `n` points to.
void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (const Vec3& p : {a, b, c, d}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    AddQuad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    AddQuad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    AddQuad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    AddQuad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    AddQuad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    AddQuad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// A latitude-longitude sphere whose upper and lower halves may be pulled apart by
// `stretch` (a capsule is a sphere stretched by its straight section).
MeshData Sphere(float radius, float stretch, int rings, int segments) {
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / rings;
        const float phi = v * kPi;
        const float y = std::cos(phi);
        const float s = std::sin(phi);
        // `rings` must be even so that row rings / 2 lies on the equator. For a full capsule (12
        // rings, stretch 1), rows 0 to 6 move up by 0.5 and rows 7 to 12 move down by 0.5, giving
        // a height of 2.
        const float offset = r <= rings / 2 ? stretch * 0.5f : -stretch * 0.5f;
        // The last column repeats the first one's position, so the index loop can use g + 1
        // without wrapping.
        for (int g = 0; g <= segments; ++g) {
            const float theta = static_cast<float>(g) / segments * 2 * kPi;
            const Vec3 n(s * std::cos(theta), y, s * std::sin(theta));
            m.positions.push_back(n * radius + Vec3(0, offset, 0));
            m.normals.push_back(n);
        }
        if (stretch > 0 && r == rings / 2) {
            // Repeat the equator, shifted down, to make the straight section.
            for (int g = 0; g <= segments; ++g) {
                const float theta = static_cast<float>(g) / segments * 2 * kPi;
                const Vec3 n(std::cos(theta), 0, std::sin(theta));
                m.positions.push_back(n * radius - Vec3(0, stretch * 0.5f, 0));
                m.normals.push_back(n);
            }
        }
    }
    // Counted from the vertices because a stretched shape has an extra row: 12 bands for a full
    // sphere, 13 for a full capsule.
    const int rows = static_cast<int>(m.positions.size()) / (segments + 1) - 1;
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < segments; ++g) {
            const auto a = static_cast<uint32_t>(r * (segments + 1) + g);
            const auto b = a + static_cast<uint32_t>(segments + 1);
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return m;
}

// A cylinder with radii at the bottom and top (a cone has a top radius of 0) and caps.
MeshData Tube(float bottomRadius, float topRadius, float height, int segments) {
    MeshData m;
    const float y0 = -height * 0.5f, y1 = height * 0.5f;
    // Tilts the side normal to stay perpendicular to the wall: 0 for a cylinder, 0.5 for the cone
    // of radius 0.5 and height 1. `height` must not be zero.
    const float slope = (bottomRadius - topRadius) / height;
    for (int g = 0; g <= segments; ++g) {
        const float theta = static_cast<float>(g) / segments * 2 * kPi;
        const Vec3 dir(std::cos(theta), 0, std::sin(theta));
        const Vec3 n = glm::normalize(Vec3(dir.x, slope, dir.z));
        m.positions.push_back(dir * bottomRadius + Vec3(0, y0, 0));
        m.normals.push_back(n);
        m.positions.push_back(dir * topRadius + Vec3(0, y1, 0));
        m.normals.push_back(n);
    }
    // Bottom and top vertices alternate, so even indices are bottom, odd are top, and a + 2 is the
    // next column.
    for (int g = 0; g < segments; ++g) {
        const auto a = static_cast<uint32_t>(2 * g);
        m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    // Caps get their own rim vertices because their normals point along the axis, unlike the
    // wall's. A zero radius adds nothing, which leaves the cone's tip without a cap.
    auto cap = [&](float y, float radius, float ny) {
        if (radius <= 0) return;
        const auto centre = static_cast<uint32_t>(m.positions.size());
        m.positions.push_back({0, y, 0});
        m.normals.push_back({0, ny, 0});
        for (int g = 0; g <= segments; ++g) {
            const float theta = static_cast<float>(g) / segments * 2 * kPi;
            m.positions.push_back({std::cos(theta) * radius, y, std::sin(theta) * radius});
            m.normals.push_back({0, ny, 0});
        }
        for (int g = 0; g < segments; ++g)
            m.indices.insert(m.indices.end(), {centre, centre + 1 + g, centre + 2 + g});
    };
    cap(y0, bottomRadius, -1);
    cap(y1, topRadius, 1);
    return m;
}

MeshData Plane() {
    MeshData m;
    AddQuad(m, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    return m;
}

}  // namespace

MeshData MakePrimitive(PrimitiveType type, MeshDetail detail) {
    const bool full = detail == MeshDetail::Full;
    // Both ring counts are even, as Sphere needs. A full sphere has 12 * 16 * 2 = 384 triangles,
    // the shadow one 6 * 8 * 2 = 96; box and plane ignore the detail.
    const int rings = full ? 12 : 6, segments = full ? 16 : 8;
    switch (type) {
        case PrimitiveType::Box: return Box();
        case PrimitiveType::Sphere: return Sphere(0.5f, 0, rings, segments);
        case PrimitiveType::Capsule: return Sphere(0.5f, 1.0f, rings, segments);
        case PrimitiveType::Cylinder: return Tube(0.5f, 0.5f, 2.0f, segments);
        case PrimitiveType::Cone: return Tube(0.5f, 0.0f, 1.0f, segments);
        case PrimitiveType::Plane: return Plane();
    }
    // Reached only by a value outside the enum, which is drawn as a box.
    return Box();
}

}  // namespace outpost
