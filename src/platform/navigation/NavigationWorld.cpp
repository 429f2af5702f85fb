#include "platform/navigation/NavigationWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <iostream>
#include <system_error>
#include <type_traits>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetFile.h"
#include "platform/core/Scene.h"
#include "platform/core/PrivateFiles.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"

namespace outpost {

namespace {

// The filters here pass only polygons that carry this bit, so one built without it is neither
// found nor walked on.
constexpr unsigned short kWalkFlag = 1;
static_assert(std::is_same_v<dtPolyRef, unsigned int>, "the agents keep polygon references as unsigned int");
// Limits both the polygons of a path and the corners of its straightened form; the scratch arrays
// are sized by it.
constexpr int kMaxPathPolys = 2048;
// How far from a goal the mesh is searched for the nearest walkable point: goals are often
// the centre of a building, which the mesh goes round.
constexpr float kTargetSearch[3] = {10.0f, 20.0f, 10.0f};

// Accepts the same polygons as the crowd's filter 0, set up in LoadMesh, so that a point found by
// a query is one the agents can also walk to.
dtQueryFilter WalkFilter() {
    dtQueryFilter f;
    f.setIncludeFlags(kWalkFlag);
    f.setExcludeFlags(0);
    return f;
}

// Fills from the last digit backwards and keeps leading zeros, so each name has the same length:
// 0x1f gives fourteen zeros and then 1f.
std::string Hex(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) s[size_t(i)] = digits[v & 15];
    return s;
}

// False when there is no cache file; `problem` says why one that is there cannot be used.
bool ReadCache(const std::filesystem::path& file, uint64_t hash, std::vector<uint8_t>& bytes, std::string& problem) {
    problem.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0);
    // Tested before the string is allocated, so an odd file cannot ask for a huge buffer. The 64
    // spare bytes leave room for the cache header, and a failed tellg gives -1 and ends here too.
    if (length < 0 || uint64_t(length) > NavMeshCache::kMaxPayload + 64) {
        problem = "it is larger than any mesh";
        return false;
    }
    std::string text(size_t(length), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A read that comes up short, as when the file shrank after it was measured, sets the stream's
    // fail state.
    if (!in) {
        problem = "it cannot be read";
        return false;
    }
    return NavMeshCache::Decode(text, hash, bytes, problem);
}

// The shipped mesh of `hash`, when the assets hold it whole and sound; one that is there but
// cannot be used is said once (the game then reads its own cache or builds).
bool ReadShipped(const std::filesystem::path& file, uint64_t hash, std::vector<uint8_t>& bytes) {
    if (!AssetFileExists(file)) return false;
    std::string text, error;
    if (!ReadAssetFile(file, text, error, NavMeshCache::kMaxPayload + 1024)) {
        std::cerr << "outpost: the shipped navigation mesh '" << file.string() << "' " << error << "\n";
        return false;
    }
    if (NavMeshCache::Decode(text, hash, bytes, error)) return true;
    std::cerr << "outpost: the shipped navigation mesh '" << file.string() << "' is not used (" << error
              << "); the mesh comes from the cache or is built\n";
    return false;
}

// A failure here is only reported: the mesh is already loaded by then, and the next start simply
// builds it again.
void WriteCache(const std::filesystem::path& file, uint64_t hash, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    MakePrivateFolder(file.parent_path(), ec);
    // Written aside and renamed, so a crash never leaves half a file under the real name. The
    // aside name is this process's own: two copies of the game starting together would
    // otherwise truncate each other's half-written file and rename a torn one into place.
    const std::filesystem::path tmp = file.string() + "." + std::to_string(::getpid()) + ".tmp";
    {
        // Made owner-only before the stream opens it, like every file of the user data.
        if (const int fd = OpenPrivateFile(tmp, O_WRONLY | O_CREAT | O_TRUNC); fd >= 0) ::close(fd);
        // The inner block closes the stream, and so flushes it, before the file is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        const std::string encoded = NavMeshCache::Encode(hash, bytes);
        out.write(encoded.data(), std::streamsize(encoded.size()));
        if (!out) {
            std::cerr << "outpost: cannot write the navigation mesh cache '" << tmp.string() << "'\n";
            std::filesystem::remove(tmp, ec);
            return;
        }
    }
    // The temporary file lies in the same folder as its target, so the rename stays within one
    // file system and replaces an older cache in one step.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::cerr << "outpost: cannot write the navigation mesh cache '" << file.string() << "': " << ec.message()
                  << "\n";
        std::filesystem::remove(tmp, ec);
    }
}

}  // namespace

NavigationWorld::NavigationWorld(Scene& scene, std::filesystem::path cacheDir, NavGeometrySource source,
                                 std::filesystem::path shippedDir)
    : scene_(scene), cacheDir_(std::move(cacheDir)), shippedDir_(std::move(shippedDir)), source_(std::move(source)) {}

std::string NavigationWorld::MeshFileName(uint64_t hash) { return "navmesh-" + Hex(hash) + ".bin"; }

// The agents may outlive the world, so their links to it are cut here. The list is emptied before
// ReleaseMesh, which then has no one to unplace: freeing the crowd gives up all slots at once.
NavigationWorld::~NavigationWorld() {
    for (NavAgent* a : agents_) {
        a->world_ = nullptr;
        a->crowdIndex_ = -1;
    }
    agents_.clear();
    ReleaseMesh();
}

bool NavigationWorld::HasMesh() const { return mesh_ != nullptr; }

// The agents leave while the crowd still exists, and the crowd and query go before the mesh they
// point into. Detour's free functions accept null, so this also cleans up after a LoadMesh that
// stopped halfway, and it may be called twice.
void NavigationWorld::ReleaseMesh() {
    for (NavAgent* a : agents_) Unplace(*a);
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
    crowd_ = nullptr;
    query_ = nullptr;
    mesh_ = nullptr;
}

bool NavigationWorld::LoadMesh(const std::vector<uint8_t>& bytes) {
    UseThrowingNavAllocators();
    auto* data = static_cast<unsigned char*>(dtAlloc(int(bytes.size()), DT_ALLOC_PERM));
    if (!data) return false;
    std::memcpy(data, bytes.data(), bytes.size());
    try {
        mesh_ = dtAllocNavMesh();
        if (!mesh_ || dtStatusFailed(mesh_->init(data, int(bytes.size()), DT_TILE_FREE_DATA))) {
            if (mesh_) dtFreeNavMesh(mesh_);
            else dtFree(data);
            mesh_ = nullptr;
            return false;
        }
        query_ = dtAllocNavMeshQuery();
        crowd_ = dtAllocCrowd();
        if (!query_ || dtStatusFailed(query_->init(mesh_, 4096)) || !crowd_ ||
            !crowd_->init(settings_.maxAgents, settings_.maxAgentRadius, mesh_)) {
            ReleaseMesh();
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory half-way through an init: Detour's objects are then half made, and
        // freeing them would free what was never allocated. They are let go as they are; the
        // app is on its way out with the error.
        mesh_ = nullptr;
        query_ = nullptr;
        crowd_ = nullptr;
        throw;
    }
    crowd_->getEditableFilter(0)->setIncludeFlags(kWalkFlag);
    dtObstacleAvoidanceParams p;
    std::memcpy(&p, crowd_->getObstacleAvoidanceParams(0), sizeof(p));
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    // One refinement pass: the second one doubled the sampling for a turn no one could see.
    p.adaptiveDepth = 1;
    crowd_->setObstacleAvoidanceParams(0, &p);
    return true;
}

void NavigationWorld::Rebuild() {
    const auto start = std::chrono::steady_clock::now();
    builtForLoad_ = scene_.LoadCount();
    ReleaseMesh();
    info_ = {};
    try {
        auto it = scene_.Settings().find("navigation");
        settings_ = NavBuildSettings::FromJson(it == scene_.Settings().end() ? nlohmann::json() : *it);
    } catch (const std::exception& e) {
        std::cerr << "outpost: scene '" << scene_.FilePath().string() << "': " << e.what()
                  << "; the default navigation settings are used\n";
        settings_ = {};
    }
    NavGeometry geometry;
    if (source_) source_(scene_, geometry);
    info_.triangles = geometry.TriangleCount();
    size_t walkable = 0;
    for (uint8_t w : geometry.walkable) walkable += w;
    if (walkable == 0) {
        info_.error = "no collider is marked as walkable ground";
        return;
    }
    info_.hash = HashNavInputs(geometry, settings_);
    info_.cacheFile = cacheDir_ / MeshFileName(info_.hash);
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!shippedDir_.empty()) {
        // The mesh shipped with the assets for exactly these inputs, checked as a cache is: a
        // fresh install starts without building it. Any other inputs have another name.
        info_.shippedFile = shippedDir_ / MeshFileName(info_.hash);
        if (ReadShipped(info_.shippedFile, info_.hash, bytes) && LoadMesh(bytes)) {
            info_.fromCache = true;
            info_.fromAssets = true;
        }
        bytes.clear();
    }
    if (!info_.fromAssets) {
        if (ReadCache(info_.cacheFile, info_.hash, bytes, problem) && LoadMesh(bytes)) {
            info_.fromCache = true;
        } else {
            if (!problem.empty() || !bytes.empty()) {
                // A cache that cannot be used goes at once, so a failed build below never leaves
                // it to be tried again at every start.
                std::cerr << "outpost: the navigation mesh cache '" << info_.cacheFile.string() << "' is not used ("
                          << (problem.empty() ? "Detour refused it" : problem) << "); the mesh is built again\n";
                std::error_code ec;
                std::filesystem::remove(info_.cacheFile, ec);
            }
            std::string error;
            NavMeshData data = BuildNavMesh(geometry, settings_, error);
            if (data.bytes.empty() || !LoadMesh(data.bytes)) {
                info_.error = error.empty() ? "the navigation mesh could not be loaded" : error;
                std::cerr << "outpost: scene '" << scene_.FilePath().string() << "': no navigation mesh: " << info_.error
                          << "\n";
                return;
            }
            WriteCache(info_.cacheFile, info_.hash, data.bytes);
        }
    }
    info_.built = true;
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(0);
    info_.polygons = tile && tile->header ? tile->header->polyCount : 0;
    for (NavAgent* a : agents_) Place(*a);
    info_.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rebuild notes the load count, so OnAfterSequences builds again only if the count has changed
// since.
void NavigationWorld::OnSceneLoaded() { Rebuild(); }

bool NavigationWorld::SamplePosition(const Vec3& point, float maxDistance, Vec3& onMesh) const {
    if (!query_) return false;
    const float ext[3] = {maxDistance, maxDistance, maxDistance};
    const dtQueryFilter filter = WalkFilter();
    dtPolyRef ref = 0;
    float nearest[3];
    // Passing &point.x relies on the three floats of a Vec3 lying side by side. Detour reports
    // success with a zero reference when it finds nothing, so both are tested.
    if (dtStatusFailed(query_->findNearestPoly(&point.x, ext, &filter, &ref, nearest)) || !ref) return false;
    onMesh = Vec3(nearest[0], nearest[1], nearest[2]);
    // The search covers a box, whose corners reach further than the distance asked for: at 2 a
    // corner is about 3.46 away. `onMesh` is set even when this last test fails.
    return glm::length(onMesh - point) <= maxDistance;
}

// Unlike SamplePosition it sets no limit on the distance beyond the search box. `ref` and `onMesh`
// keep their values when nothing is found.
bool NavigationWorld::FindTarget(const Vec3& point, unsigned int& ref, Vec3& onMesh) const {
    if (!query_) return false;
    const dtQueryFilter filter = WalkFilter();
    dtPolyRef r = 0;
    float nearest[3];
    if (dtStatusFailed(query_->findNearestPoly(&point.x, kTargetSearch, &filter, &r, nearest)) || !r) return false;
    ref = r;
    onMesh = Vec3(nearest[0], nearest[1], nearest[2]);
    return true;
}

namespace {

// Length of the path from `start` (on `startRef`) to `end` (on `endRef`), infinity when none.
float PathLength(const dtNavMeshQuery& q, dtPolyRef startRef, const Vec3& start, dtPolyRef endRef, const Vec3& end,
                 std::vector<Vec3>* corners, NavigationWorld::PathScratch& scratch) {
    const dtQueryFilter filter = WalkFilter();
    std::vector<dtPolyRef>& polys = scratch.polys;
    std::vector<float>& straight = scratch.straight;
    // The scratch arrays keep their memory between calls, so repeated paths do not allocate. As
    // the const methods of one world share them, two path calls must not run at once.
    polys.resize(kMaxPathPolys);
    straight.resize(kMaxPathPolys * 3);
    int n = 0;
    if (dtStatusFailed(q.findPath(startRef, endRef, &start.x, &end.x, &filter, polys.data(), &n, kMaxPathPolys)) ||
        n == 0)
        return NavAgent::kInfinity;
    Vec3 goal = end;
    // Detour counts a path that stops short as a success, and only its last polygon tells the
    // difference.
    if (polys[size_t(n - 1)] != endRef) {
        // The goal cannot be reached: the path ends at the nearest point of the last polygon.
        float c[3];
        if (dtStatusFailed(q.closestPointOnPoly(polys[size_t(n - 1)], &end.x, c, nullptr)))
            return NavAgent::kInfinity;
        goal = Vec3(c[0], c[1], c[2]);
    }
    int ns = 0;
    // Pulls the path tight through the polygons, which leaves the start, the turning points and
    // the goal.
    if (dtStatusFailed(q.findStraightPath(&start.x, &goal.x, polys.data(), n, straight.data(), nullptr, nullptr, &ns,
                                          kMaxPathPolys)) ||
        ns == 0)
        return NavAgent::kInfinity;
    float length = 0;
    for (int i = 0; i < ns; ++i) {
        const Vec3 p(straight[size_t(i * 3)], straight[size_t(i * 3 + 1)], straight[size_t(i * 3 + 2)]);
        // Corners are appended, so the caller empties the vector first. None are added unless both
        // searches succeeded.
        if (corners) corners->push_back(p);
        // Corners at (0,0,0), (3,0,0) and (3,0,4) give 3 + 4 = 7; a single corner gives 0.
        if (i > 0)
            length += glm::length(p - Vec3(straight[size_t(i * 3 - 3)], straight[size_t(i * 3 - 2)],
                                           straight[size_t(i * 3 - 1)]));
    }
    return length;
}

}  // namespace

// True does not mean that `to` can be reached: for a goal that is cut off, the corners lead to the
// nearest point of the last polygon and the length is still finite. False leaves the corners
// empty.
bool NavigationWorld::CalculatePath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const {
    corners.clear();
    if (!query_) return false;
    const dtQueryFilter filter = WalkFilter();
    // Half sizes of the search box, so each end may lie 2 to the side of the mesh and 4 above or
    // below it.
    const float ext[3] = {2, 4, 2};
    dtPolyRef a = 0, b = 0;
    float pa[3], pb[3];
    if (dtStatusFailed(query_->findNearestPoly(&from.x, ext, &filter, &a, pa)) || !a) return false;
    if (dtStatusFailed(query_->findNearestPoly(&to.x, ext, &filter, &b, pb)) || !b) return false;
    return std::isfinite(
        PathLength(*query_, a, Vec3(pa[0], pa[1], pa[2]), b, Vec3(pb[0], pb[1], pb[2]), &corners, scratch_));
}

// Returns three points per triangle in a flat list, taken from the detail mesh, which follows the
// ground more closely than the polygons do.
std::vector<Vec3> NavigationWorld::DebugTriangles() const {
    std::vector<Vec3> out;
    if (!mesh_) return out;
    const dtNavMesh& nav = *mesh_;
    for (int t = 0; t < nav.getMaxTiles(); ++t) {
        const dtMeshTile* tile = nav.getTile(t);
        // A tile slot that is not in use has no header.
        if (!tile || !tile->header) continue;
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& poly = tile->polys[i];
            const dtPolyDetail& pd = tile->detailMeshes[i];
            for (int j = 0; j < pd.triCount; ++j) {
                // Each detail triangle takes four bytes: three vertex indices and one byte of edge
                // flags.
                const unsigned char* tri = &tile->detailTris[(pd.triBase + unsigned(j)) * 4];
                for (int k = 0; k < 3; ++k) {
                    // In a polygon with 4 corners, index 2 is its third corner and index 5 is
                    // detail vertex vertBase + 1.
                    const float* v = tri[k] < poly.vertCount
                                         ? &tile->verts[poly.verts[tri[k]] * 3]
                                         : &tile->detailVerts[(pd.vertBase + tri[k] - poly.vertCount) * 3];
                    out.emplace_back(v[0], v[1], v[2]);
                }
            }
        }
    }
    return out;
}

// --- agents -------------------------------------------------------------------------------

void NavigationWorld::AddAgent(NavAgent& agent) {
    // An agent belongs to one world at a time; this also keeps it from entering the list twice.
    if (agent.world_) return;
    agent.world_ = this;
    agents_.push_back(&agent);
    // Does nothing while there is no crowd; Rebuild or a later frame places the agent then.
    Place(agent);
}

// The slot is given back before the link is cut. An agent of another world is ignored, since its
// index belongs to that world's crowd.
void NavigationWorld::RemoveAgent(NavAgent& agent) {
    if (agent.world_ != this) return;
    Unplace(agent);
    agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
    agent.world_ = nullptr;
}

// The goal is left as it is, so a Place that follows can send it again. Clearing written_ keeps
// the old position from being compared with the next one.
void NavigationWorld::Unplace(NavAgent& agent) {
    if (crowd_ && agent.crowdIndex_ >= 0) crowd_->removeAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
    agent.written_ = false;
    agent.remainingValid_ = false;
}

// `held`: the agent asks for no velocity (stopped, arrived or without a goal).
static dtCrowdAgentParams ParamsOf(const NavAgent& a, bool held) {
    dtCrowdAgentParams p;
    // Fields not set below, such as the user data pointer, stay zero.
    std::memset(&p, 0, sizeof(p));
    // The lower limit also keeps the two ranges derived from the radius above zero.
    p.radius = std::max(0.01f, a.radius);
    p.height = std::max(0.01f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, a.speed);
    // Neighbours and walls are looked for this far: at a walking speed of 3.5 m/s that is about
    // a second ahead. Detour keeps the six nearest anyway; a wider range only makes a packed
    // battle test more of them (the range at 12 radii cost a third of a 500-unit frame).
    p.collisionQueryRange = p.radius * 6.0f;
    // A radius of 0.5 gives 15 here, against 3 for the neighbour search.
    p.pathOptimizationRange = p.radius * 30.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    // An agent held still asks for no velocity, which no neighbour can make it swerve from:
    // the avoidance sampling, the dearest step of a crowd update, is kept for those that walk.
    if (held) p.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.separationWeight = 2.0f;
    p.queryFilterType = 0;
    return p;
}

// Takes a crowd slot for an agent that has none, puts its object on the mesh and sends its goal.
// An agent that already has a slot must go through Unplace first, or the call does nothing.
void NavigationWorld::Place(NavAgent& agent) {
    if (!crowd_ || agent.crowdIndex_ >= 0) return;
    Transform& tr = agent.transform();
    // The crowd works with feet on the mesh, while the object floats baseOffset above them: an
    // object at height 10 with an offset of 8 is looked for at 2.
    Vec3 feet = tr.Position() - Vec3(0, agent.baseOffset, 0);
    if (agent.baseOffset != 0 && query_) {
        // A flyer made on the ground (a unit trained at its barracks' door) stands far below the
        // height it keeps: it joins the mesh under its object, and the move lifts it.
        const dtQueryFilter filter = WalkFilter();
        const float* extents = crowd_->getQueryHalfExtents();
        dtPolyRef ref = 0;
        float nearest[3];
        query_->findNearestPoly(&feet.x, extents, &filter, &ref, nearest);
        if (!ref) {
            const Vec3 at = tr.Position();
            if (dtStatusSucceed(query_->findNearestPoly(&at.x, extents, &filter, &ref, nearest)) && ref)
                feet = Vec3(nearest[0], nearest[1], nearest[2]);
        }
    }
    const dtCrowdAgentParams params = ParamsOf(agent, agent.isStopped_ || agent.arrived_ || !agent.hasDestination_);
    const int idx = crowd_->addAgent(&feet.x, &params);
    // The index stays -1, so OnAfterSequences tries again in later frames, when a slot may be
    // free.
    if (idx < 0) {
        std::cerr << "outpost: the crowd is full (" << settings_.maxAgents << " agents); '" << agent.object().Path()
                  << "' does not walk\n";
        return;
    }
    agent.crowdIndex_ = idx;
    agent.remainingValid_ = false;
    const dtCrowdAgent* ag = crowd_->getAgent(idx);
    // With no polygon near its feet the agent still gets a slot, but not the walking state, and
    // its object stays where it was.
    if (ag->state == DT_CROWDAGENT_STATE_WALKING) {
        tr.SetPosition(Vec3(ag->npos[0], ag->npos[1] + agent.baseOffset, ag->npos[2]));
        // Read back from the transform, because later frames compare it with what Position
        // returns.
        agent.lastWritten_ = tr.Position();
        agent.written_ = true;
    }
    // A goal set before there was a mesh has no polygon yet. It is looked up now, and dropped if
    // no mesh lies near it.
    if (agent.hasDestination_ && !agent.targetRef_)
        if (!FindTarget(agent.destination_, agent.targetRef_, agent.meshTarget_)) agent.hasDestination_ = false;
    SendRequest(agent);
}

// An agent without a goal is reset, one that is stopped or has arrived is held at zero velocity,
// and the rest get their target. The known path length is dropped in each case.
void NavigationWorld::SendRequest(NavAgent& agent) {
    agent.remainingValid_ = false;
    if (!crowd_ || agent.crowdIndex_ < 0) return;
    if (!agent.hasDestination_ || !agent.targetRef_) {
        crowd_->resetMoveTarget(agent.crowdIndex_);
        return;
    }
    if (agent.isStopped_ || agent.arrived_) {
        const float zero[3] = {0, 0, 0};
        // Holds the agent in place while its goal fields stay set, so a later call can send the
        // same target again.
        crowd_->requestMoveVelocity(agent.crowdIndex_, zero);
        return;
    }
    // This only queues the request; the crowd finds the path during its updates.
    crowd_->requestMoveTarget(agent.crowdIndex_, agent.targetRef_, &agent.meshTarget_.x);
}

// A new goal is searched for only when targetRef_ is zero, so whoever changes the destination must
// clear it. Without a mesh the goal is kept, and Place looks it up later.
void NavigationWorld::AgentChanged(NavAgent& agent) {
    if (agent.hasDestination_ && !agent.targetRef_ && query_)
        if (!FindTarget(agent.destination_, agent.targetRef_, agent.meshTarget_)) agent.hasDestination_ = false;
    SendRequest(agent);
}

// `position` is where the feet go, so the offset is added for the object. Taking a new slot drops
// the old path and velocity, and the result is false when no mesh lies near.
bool NavigationWorld::Warp(NavAgent& agent, const Vec3& position) {
    agent.transform().SetPosition(position + Vec3(0, agent.baseOffset, 0));
    Unplace(agent);
    Place(agent);
    return IsOnMesh(agent);
}

bool NavigationWorld::IsOnMesh(const NavAgent& agent) const {
    if (!crowd_ || agent.crowdIndex_ < 0) return false;
    const dtCrowdAgent* ag = crowd_->getAgent(agent.crowdIndex_);
    // Having a slot is not enough: an agent placed away from the mesh has one too, but does not
    // walk.
    return ag && ag->active && ag->state == DT_CROWDAGENT_STATE_WALKING;
}

Vec3 NavigationWorld::AgentVelocity(const NavAgent& agent) const {
    if (!IsOnMesh(agent)) return Vec3(0);
    const dtCrowdAgent* ag = crowd_->getAgent(agent.crowdIndex_);
    return Vec3(ag->vel[0], ag->vel[1], ag->vel[2]);
}

// Worked out on the first call and kept until the agent moves, is placed again or gets a new
// request, as a path search is costly. For a goal that cannot be reached it is the way to the
// nearest point found, not infinity.
float NavigationWorld::RemainingDistance(const NavAgent& agent) const {
    if (!IsOnMesh(agent) || !agent.hasDestination_ || !agent.targetRef_) return NavAgent::kInfinity;
    if (agent.remainingValid_) return agent.remainingCache_;
    const dtCrowdAgent* ag = crowd_->getAgent(agent.crowdIndex_);
    const Vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);
    agent.remainingCache_ =
        PathLength(*query_, ag->corridor.getFirstPoly(), pos, agent.targetRef_, agent.meshTarget_, nullptr, scratch_);
    agent.remainingValid_ = true;
    return agent.remainingCache_;
}

void NavigationWorld::OnAfterSequences() {
    // Catches a scene load that Rebuild has not yet seen, before any agent is touched.
    if (builtForLoad_ != scene_.LoadCount()) Rebuild();
    if (!crowd_) return;
    const float dt = scene_.time.deltaTime;
    // The walk goes over a copy, kept from frame to frame so a steady crowd allocates nothing.
    std::vector<NavAgent*>& list = walk_;
    list.assign(agents_.begin(), agents_.end());
    for (NavAgent* a : list) {
        // Skips an agent that has left this world since the list was copied.
        if (a->world_ != this) continue;
        if (a->crowdIndex_ < 0) {
            Place(*a);
            // Place has just handed over the current parameters, so the update below is not
            // needed.
            continue;
        }
        // Moved by code since we last put it somewhere: it starts again from there.
        if (a->written_ && a->transform().Position() != a->lastWritten_) {
            Unplace(*a);
            Place(*a);
            continue;
        }
        // Sent every frame, so a changed speed or radius, or a halt, takes effect in the next
        // crowd update.
        const dtCrowdAgentParams params = ParamsOf(*a, a->isStopped_ || a->arrived_ || !a->hasDestination_);
        crowd_->updateAgentParameters(a->crowdIndex_, &params);
    }
    // While time stands still, agents are still placed and their parameters sent, but no one
    // walks.
    if (dt <= 0) return;
    crowd_->update(dt, nullptr);
    for (NavAgent* a : list) {
        if (a->world_ != this || a->crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
        // An agent off the mesh keeps the position its object has.
        if (!ag->active || ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
        Transform& tr = a->transform();
        const Vec3 placed(ag->npos[0], ag->npos[1] + a->baseOffset, ag->npos[2]);
        // The path left is the same from the same place: a unit holding still keeps its answer.
        if (!a->written_ || placed != a->lastWritten_) a->remainingValid_ = false;
        tr.SetPosition(placed);
        a->lastWritten_ = tr.Position();
        a->written_ = true;
        // The height is left out, so an agent on a slope turns without tipping.
        const Vec3 flat(ag->vel[0], 0, ag->vel[2]);
        const float speed = glm::length(flat);
        // The threshold keeps a nearly still agent from turning to follow tiny velocities, and
        // rules out a division by zero. The turn is limited to angularSpeed times the frame's
        // time.
        if (a->updateRotation && speed > 0.05f)
            tr.SetRotation(QuatRotateTowards(tr.Rotation(), QuatLookRotation(flat / speed), a->angularSpeed * dt));
        // Within the stopping distance of the goal the agent holds still, as its users expect.
        if (a->hasDestination_ && !a->isStopped_ && !a->arrived_ && a->stoppingDistance > 0 &&
            ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners > 0 &&
            (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
            // The crowd knows only the next few corners, so the end flag tested above is needed:
            // without it the sum would stop at a turn and not at the goal.
            auto corner = [ag](int i) {
                return Vec3(ag->cornerVerts[i * 3], ag->cornerVerts[i * 3 + 1], ag->cornerVerts[i * 3 + 2]);
            };
            // Measured along the corners and not straight through walls: 2 to the first corner and
            // 1.5 to the goal make 3.5, which is within a stopping distance of 4.
            float left = glm::length(corner(0) - Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
            for (int i = 1; i < ag->ncorners; ++i) left += glm::length(corner(i) - corner(i - 1));
            if (left <= a->stoppingDistance) {
                // Set before SendRequest, which then asks for zero velocity. From the next frame
                // ParamsOf treats the agent as held and leaves out its avoidance.
                a->arrived_ = true;
                SendRequest(*a);
            }
        }
    }
}

}  // namespace outpost
