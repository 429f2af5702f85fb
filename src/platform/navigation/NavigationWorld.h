#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/SceneSystem.h"
#include "platform/navigation/NavMeshBuilder.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;

namespace outpost {

class Scene;
class NavAgent;

// The scene's navigation mesh and crowd. The mesh is made when the scene loads from the
// geometry its source gathers (the colliders marked "Walkable", ground, and "Obstacle",
// walked around), or read from a mesh file of the same inputs: the one shipped with the assets
// (`shippedDir`), else the cache in the user data; agents move once per frame after the timed
// sequences.
class NavigationWorld : public SceneSystem {
public:
    NavigationWorld(Scene& scene, std::filesystem::path cacheDir, NavGeometrySource source,
                    std::filesystem::path shippedDir = {});
    ~NavigationWorld() override;

    struct BuildInfo {
        bool built = false;      // a mesh is in use
        bool fromCache = false;   // read from a file (shipped or cached) instead of built
        bool fromAssets = false;  // the file was the one shipped with the assets
        double milliseconds = 0;
        uint64_t hash = 0;
        int polygons = 0;
        size_t triangles = 0;
        std::filesystem::path cacheFile;
        std::filesystem::path shippedFile;  // where the assets' mesh of these inputs would be
        std::string error;  // why there is no mesh
    };

    // Gathers the marked geometry and builds (or reads) the mesh now; agents are put back.
    void Rebuild();
    bool HasMesh() const;
    const BuildInfo& LastBuild() const { return info_; }
    const NavBuildSettings& Settings() const { return settings_; }
    const std::filesystem::path& CacheDir() const { return cacheDir_; }
    const std::filesystem::path& ShippedDir() const { return shippedDir_; }
    // The name of the mesh file of inputs of `hash`, in the cache and among the assets alike.
    static std::string MeshFileName(uint64_t hash);

    // The nearest point of the mesh within `maxDistance` (horizontally and vertically).
    bool SamplePosition(const Vec3& point, float maxDistance, Vec3& onMesh) const;
    // Corner points of the path between two points of the mesh; false when there is none.
    bool CalculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const;
    // Triangles of the mesh (three points each), for the debug view.
    std::vector<Vec3> DebugTriangles() const;
    size_t AgentCount() const { return agents_.size(); }

    void OnSceneLoaded() override;
    void OnAfterSequences() override;

    // Agents call these from their hooks.
    void AddAgent(NavAgent& agent);
    void RemoveAgent(NavAgent& agent);
    void AgentChanged(NavAgent& agent);
    float RemainingDistance(const NavAgent& agent) const;
    bool IsOnMesh(const NavAgent& agent) const;
    bool Warp(NavAgent& agent, const Vec3& position);
    Vec3 AgentVelocity(const NavAgent& agent) const;
    bool FindTarget(const Vec3& point, unsigned int& ref, Vec3& onMesh) const;

    // Buffers of the path queries, reused so that asking for a path allocates nothing.
    struct PathScratch {
        std::vector<unsigned int> polys;
        std::vector<float> straight;
    };

private:
    void Place(NavAgent& agent);
    void Unplace(NavAgent& agent);
    void SendRequest(NavAgent& agent);
    bool LoadMesh(const std::vector<uint8_t>& bytes);
    void ReleaseMesh();

    Scene& scene_;
    std::filesystem::path cacheDir_;
    std::filesystem::path shippedDir_;
    NavGeometrySource source_;
    NavBuildSettings settings_;
    BuildInfo info_;
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    std::vector<NavAgent*> agents_;  // in the order they joined
    std::vector<NavAgent*> walk_;    // the agents of this frame's move
    mutable PathScratch scratch_;
    uint64_t builtForLoad_ = ~uint64_t(0);
};

}  // namespace outpost
