/*
 * Turns world-space boxes, spheres and capsules into the bytes of one Detour navigation tile.
 * NavGeometry collects shapes as one triangle list with a walkable flag per triangle, and
 * BuildNavMesh carries that list through Recast's stages (height field, regions, contours,
 * polygons, detail heights) into Detour's format. The same geometry and build settings also feed
 * HashNavInputs, whose result tells whether an earlier build still fits. Bad settings and
 * exhausted memory are thrown as exceptions, while geometry that cannot become a mesh is reported
 * through the `error` string.
 */
#include "platform/navigation/NavMeshBuilder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <RecastAlloc.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/WorldShape.h"

namespace outpost {

namespace {

// Polygons of the mesh carry this flag; the query filter walks only flagged polygons.
constexpr unsigned short kWalkFlag = 1;
// The widest grid a build may make, in cells each way: 4096 x 4096 cells of the default
// 0.25 m hold a square kilometre, at some 130 MB for the height field's columns.
constexpr int kMaxGridCells = 4096;
// Bumped whenever the build itself changes, so old caches are not read as current.
constexpr uint64_t kBuildVersion = 3;

// A running 64-bit hash: each byte is xored in, then multiplied through, so the result depends on
// the order of the calls. Overflow simply wraps, as unsigned arithmetic does.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void Value(const T& v) {
        // Hashes the object's raw memory, so it suits plain numbers only; padding bytes or
        // pointers would make equal values hash differently.
        Bytes(&v, sizeof(v));
    }
};

}  // namespace

namespace {

// Out of memory (a process under `ulimit -v`), Recast and Detour would report a failed
// step, or write through a null pointer where they do not look; their memory comes from
// here instead, which fails as C++ does (std::bad_alloc): the app says so and exits.
void* AllocateOrThrow(size_t bytes) {
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void* RecastAllocate(size_t bytes, rcAllocHint) { return AllocateOrThrow(bytes); }
void* DetourAllocate(size_t bytes, dtAllocHint) { return AllocateOrThrow(bytes); }
void Release(void* p) { std::free(p); }

}  // namespace

// The allocators are global to each library. Allocate and free functions are replaced as a pair
// because a block must go back to the heap it came from. Repeated calls install the same functions
// again, so each build can call this first.
void UseThrowingNavAllocators() {
    rcAllocSetCustom(&RecastAllocate, &Release);
    dtAllocSetCustom(&DetourAllocate, &Release);
}

// A null value gives the defaults, and keys that are absent keep theirs. Values are written
// straight into `s` through the pointer table, so a new float setting needs a row there to be
// accepted.
NavBuildSettings NavBuildSettings::FromJson(const nlohmann::json& j) {
    NavBuildSettings s;
    if (j.is_null()) return s;
    if (!j.is_object()) throw std::runtime_error("\"navigation\" must be an object of build settings");
    const std::pair<const char*, float*> floats[] = {
        {"cellSize", &s.cellSize},
        {"cellHeight", &s.cellHeight},
        {"agentRadius", &s.agentRadius},
        {"agentHeight", &s.agentHeight},
        {"agentMaxClimb", &s.agentMaxClimb},
        {"agentMaxSlope", &s.agentMaxSlope},
        {"regionMinSize", &s.regionMinSize},
        {"regionMergeSize", &s.regionMergeSize},
        {"edgeMaxLength", &s.edgeMaxLength},
        {"edgeMaxError", &s.edgeMaxError},
        {"detailSampleDistance", &s.detailSampleDistance},
        {"detailSampleMaxError", &s.detailSampleMaxError},
        {"maxAgentRadius", &s.maxAgentRadius},
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (auto& [name, ptr] : floats)
            if (it.key() == name) {
                // The type is tested first because get<float> throws its own error on a
                // non-number. Negating `>= 0` also refuses NaN, which `< 0` would let through.
                if (!it->is_number() || !(it->get<float>() >= 0))
                    throw std::runtime_error("navigation." + it.key() + " must be a number >= 0");
                *ptr = it->get<float>();
                known = true;
            }
        if (it.key() == "maxAgents") {
            // A number stored as floating point is refused even when it is whole: 64 passes, 64.0
            // does not.
            if (!it->is_number_integer() || it->get<int>() < 1)
                throw std::runtime_error("navigation.maxAgents must be a whole number >= 1");
            s.maxAgents = it->get<int>();
            known = true;
        }
        // Refusing unknown keys makes a misspelt setting an error instead of a silent default.
        if (!known) throw std::runtime_error("unknown navigation setting '" + it.key() + "'");
    }
    // The loop lets 0 through for all float settings, but BuildNavMesh divides by these two.
    if (s.cellSize <= 0 || s.cellHeight <= 0) throw std::runtime_error("navigation cell sizes must be > 0");
    if (s.agentMaxSlope >= 90) throw std::runtime_error("navigation.agentMaxSlope must be below 90");
    return s;
}

// Appends to what is already there, so shapes can be added one after another. Triangles are
// indexed within the shape first, then shifted by `base`: after a single box (8 vertices, 24
// floats) the next shape starts at vertex 8.
void NavGeometry::AddShape(const WorldShape& shape, bool walkableShape) {
    const int base = int(verts.size() / 3);
    std::vector<Vec3> local;
    std::vector<int> idx;
    switch (shape.kind) {
        case ColliderShape::Box: {
            const Vec3 h = shape.halfExtents;
            // The bits of `i` choose the signs of x, y and z: corner 5 (binary 101) is +x, -y, +z.
            for (int i = 0; i < 8; ++i)
                local.emplace_back(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
            // Two triangles per face. The winding need not be right yet: 0, 1, 3 lies on the -z
            // face but its normal points to +z, and the last loop of this method turns it round.
            idx = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
            break;
        }
        case ColliderShape::Sphere:
        case ColliderShape::Capsule: {
            // A coarse ring model is enough for the mesh: it is rasterised at cell size.
            constexpr int kSeg = 12, kRings = 6;
            const float r = shape.radius;
            const float hh = shape.kind == ColliderShape::Capsule ? shape.halfHeight : 0.0f;
            // Seven rings of 12 vertices. A capsule's rings 0 to 3 move up by `hh` and 4 to 6 move
            // down, so the band between rings 3 and 4 forms the straight side. With radius 0.5 and
            // `hh` 1 it runs from y = 1 to y = -1.25.
            for (int ring = 0; ring <= kRings; ++ring) {
                const float phi = float(M_PI) * float(ring) / kRings;  // 0 top .. pi bottom
                const float y = std::cos(phi) * r + (ring <= kRings / 2 ? hh : -hh);
                const float rr = std::sin(phi) * r;
                for (int s = 0; s < kSeg; ++s) {
                    const float th = 2.0f * float(M_PI) * float(s) / kSeg;
                    local.emplace_back(rr * std::cos(th), y, rr * std::sin(th));
                }
            }
            for (int ring = 0; ring < kRings; ++ring)
                for (int s = 0; s < kSeg; ++s) {
                    // The modulo closes the ring: segment 11 joins back to segment 0. `c` and `d`
                    // are the vertices below `a` and `b` on the next ring.
                    const int a = ring * kSeg + s, b = ring * kSeg + (s + 1) % kSeg;
                    const int c = a + kSeg, d = b + kSeg;
                    idx.insert(idx.end(), {a, c, d, a, d, b});
                }
            break;
        }
    }
    for (const Vec3& p : local) {
        const Vec3 w = shape.position + shape.rotation * p;
        verts.insert(verts.end(), {w.x, w.y, w.z});
    }
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        int a = base + idx[t], b = base + idx[t + 1], c = base + idx[t + 2];
        const Vec3 pa(verts[a * 3], verts[a * 3 + 1], verts[a * 3 + 2]);
        const Vec3 pb(verts[b * 3], verts[b * 3 + 1], verts[b * 3 + 2]);
        const Vec3 pc(verts[c * 3], verts[c * 3 + 1], verts[c * 3 + 2]);
        // These shapes are convex and centred on their position, so a face points outwards when
        // its normal agrees with the direction from the centre to the triangle's middle. Swapping
        // two corners reverses the normal.
        const Vec3 n = glm::cross(pb - pa, pc - pa);
        // The squared normal is four times the squared area, so this drops triangles under about
        // 5e-7 square metres.
        if (glm::dot(n, n) < 1e-12f) continue;  // degenerate (sphere poles)
        // Recast reads the slope from the winding: faces must point outwards.
        if (glm::dot(n, (pa + pb + pc) / 3.0f - shape.position) < 0) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
        // Pushed only together with a kept triangle, so that entry t here always describes
        // triangle t in `tris`.
        walkable.push_back(walkableShape ? 1 : 0);
    }
}

// Covers every setting BuildNavMesh reads; maxAgents and maxAgentRadius are left out because the
// build does not use them. A setting that starts to affect the build must be added to the array.
// The same shapes added in another order give another hash.
uint64_t HashNavInputs(const NavGeometry& g, const NavBuildSettings& s) {
    Fnv f;
    f.Value(kBuildVersion);
    const float settings[] = {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb,
                              s.agentMaxSlope, s.regionMinSize, s.regionMergeSize, s.edgeMaxLength,
                              s.edgeMaxError, s.detailSampleDistance, s.detailSampleMaxError};
    f.Bytes(settings, sizeof(settings));
    // Hashing the counts as well keeps the boundary between vertex and index data part of the
    // result.
    f.Value(g.verts.size());
    f.Bytes(g.verts.data(), g.verts.size() * sizeof(float));
    f.Value(g.tris.size());
    f.Bytes(g.tris.data(), g.tris.size() * sizeof(int));
    f.Bytes(g.walkable.data(), g.walkable.size());
    return f.h;
}

// On failure `error` is set and the returned data has no bytes; on success `error` is left as it
// was. Running out of memory leaves as std::bad_alloc instead.
NavMeshData BuildNavMesh(const NavGeometry& g, const NavBuildSettings& s, std::string& error) {
    UseThrowingNavAllocators();
    NavMeshData out;
    const int nv = int(g.verts.size() / 3);
    const int nt = int(g.TriangleCount());
    if (nt == 0) {
        error = "no collider is marked as walkable ground";
        return out;
    }
    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Converted from metres to cells, rounding against the agent: height and radius up, climb
    // down. With cells of 0.25 m, a radius of 0.6 becomes 3 cells and a climb of 0.6 becomes 2.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings are side lengths in cells and Recast wants areas: a size of 8 means 64 cells.
    cfg.minRegionArea = int(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = int(s.regionMergeSize * s.regionMergeSize);
    // Detour refuses polygons with more corners than this.
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(g.verts.data(), nv, cfg.bmin, cfg.bmax);
    // Recast's grid is counted in ints and its spans' heights in 13 bits: geometry larger than
    // that (a wild size in a file) would overflow them and crash the build, so it is refused.
    const double spanX = double(cfg.bmax[0]) - cfg.bmin[0], spanY = double(cfg.bmax[1]) - cfg.bmin[1],
                 spanZ = double(cfg.bmax[2]) - cfg.bmin[2];
    // Tested in double before anything is converted to int. The negated form also refuses a NaN
    // span, for which every comparison is false.
    if (!(spanX / cfg.cs <= kMaxGridCells && spanZ / cfg.cs <= kMaxGridCells && spanY / cfg.ch < RC_SPAN_MAX_HEIGHT)) {
        error = fmt::format("the ground and obstacles span {:.0f} x {:.0f} x {:.0f} m, more than a navigation mesh "
                            "of {} x {} cells of {} m, {} cells of {} m high, holds",
                            spanX, spanY, spanZ, kMaxGridCells, kMaxGridCells, cfg.cs, RC_SPAN_MAX_HEIGHT - 1, cfg.ch);
        return out;
    }
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    // False turns off Recast's logging and timers, so a failed step shows only in its return
    // value.
    rcContext ctx(false);
    // One deleter for all the intermediate results, so early returns and a thrown std::bad_alloc
    // both release them.
    struct Free {
        void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
        void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
        void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
        void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
        void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
    };
    std::unique_ptr<rcHeightfield, Free> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "cannot make the height field";
        return out;
    }
    // Ground gets its walkable faces by slope; obstacles stay solid, never walkable.
    std::vector<uint8_t> areas(size_t(nt), RC_NULL_AREA);
    {
        // Recast marks a contiguous triangle list, so the ground is copied out and `groundIndex`
        // leads back. If triangles 0 and 2 are ground, groundAreas[1] belongs to areas[2]. Faces
        // that are too steep keep the null area they start with.
        std::vector<int> groundTris;
        std::vector<int> groundIndex;
        for (int t = 0; t < nt; ++t)
            if (g.walkable[size_t(t)]) {
                groundTris.insert(groundTris.end(), g.tris.begin() + t * 3, g.tris.begin() + t * 3 + 3);
                groundIndex.push_back(t);
            }
        std::vector<uint8_t> groundAreas(groundIndex.size(), RC_NULL_AREA);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts.data(), nv, groundTris.data(),
                                int(groundIndex.size()), groundAreas.data());
        for (size_t i = 0; i < groundIndex.size(); ++i) areas[size_t(groundIndex[i])] = groundAreas[i];
    }
    if (!rcRasterizeTriangles(&ctx, g.verts.data(), nv, g.tris.data(), areas.data(), nt, *solid, cfg.walkableClimb)) {
        error = "cannot rasterise the geometry";
        return out;
    }
    // This must come before the ledge filter, whose effect it would otherwise override. It makes
    // low steps walkable when they rise no more than the climb height above walkable ground,
    // obstacle tops included. The next two filters then remove ledges and places without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, Free> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "cannot make the compact height field";
        return out;
    }
    // The compact field replaces it from here on, so its memory is returned before the later
    // stages need theirs.
    solid.reset();
    // Erosion comes first so that regions form only where the agent's centre may stand, a radius
    // away from walls and edges. The regions in turn are grown from the distance field.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "cannot build the walkable regions";
        return out;
    }
    std::unique_ptr<rcContourSet, Free> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        error = "cannot trace the region contours";
        return out;
    }
    std::unique_ptr<rcPolyMesh, Free> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
        error = "cannot build the polygon mesh";
        return out;
    }
    std::unique_ptr<rcPolyMeshDetail, Free> dmesh(rcAllocPolyMeshDetail());
    // Still reads heights from the compact field, which therefore has to live until this point.
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        error = "cannot build the detail mesh";
        return out;
    }
    // Recast counts an empty mesh as success, so it is caught here with a message of its own.
    if (pmesh->npolys == 0) {
        error = "nothing walkable remains after the build (ground too small, too steep, or covered)";
        return out;
    }
    // Recast leaves the flags at 0, and a query filter that asks for kWalkFlag would then pass no
    // polygon.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams params;
    // Fields not set below stay zero, which means no off-mesh links and a tile at grid position 0,
    // 0.
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in metres, unlike their namesakes in `cfg`, which count cells.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "the polygon mesh is too large for one navigation tile";
        return out;
    }
    // The block belongs to Detour's allocator, so its bytes are copied out and it is given back
    // through dtFree.
    out.bytes.assign(data, data + size);
    dtFree(data);
    out.polygons = pmesh->npolys;
    return out;
}

}  // namespace outpost
