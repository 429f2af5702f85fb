#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/MathTypes.h"

namespace outpost {

class Scene;
struct WorldShape;

// How the navigation mesh is cut from the scene's geometry (the scene file's "navigation").
struct NavBuildSettings {
    float cellSize = 0.25f;
    float cellHeight = 0.2f;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;
    float agentMaxSlope = 45.0f;
    float regionMinSize = 8;
    float regionMergeSize = 20;
    float edgeMaxLength = 12;
    float edgeMaxError = 1.3f;
    float detailSampleDistance = 6;
    float detailSampleMaxError = 1;
    int maxAgents = 1024;
    float maxAgentRadius = 3;

    // Reads the known keys; an unknown key or a bad value is an error naming it.
    static NavBuildSettings FromJson(const nlohmann::json& j);
};

// Triangles in world space, each either ground to walk on or an obstacle.
struct NavGeometry {
    std::vector<float> verts;  // x, y, z per vertex
    std::vector<int> tris;     // three vertex indices per triangle
    std::vector<uint8_t> walkable;  // one per triangle

    void AddShape(const WorldShape& shape, bool walkableShape);
    size_t TriangleCount() const { return walkable.size(); }
};

// Adds the shapes a scene's mesh is cut from; the app gives one that reads the colliders.
using NavGeometrySource = std::function<void(const Scene& scene, NavGeometry& geometry)>;

// What a build or cache read makes: Detour tile data, ready for dtNavMesh::init.
struct NavMeshData {
    std::vector<uint8_t> bytes;
    int polygons = 0;
};

// A hash of everything the build reads, so a cached mesh is used only for the same inputs.
uint64_t HashNavInputs(const NavGeometry& geometry, const NavBuildSettings& settings);

// Runs Recast on the geometry. An empty result with `error` set when nothing walkable remains.
NavMeshData BuildNavMesh(const NavGeometry& geometry, const NavBuildSettings& settings, std::string& error);

// Makes Recast and Detour take their memory from an allocator that throws std::bad_alloc
// when there is none, instead of handing them a null pointer. Called before each build and load.
void UseThrowingNavAllocators();

}  // namespace outpost
