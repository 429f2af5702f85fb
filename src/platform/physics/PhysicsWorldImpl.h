#pragma once

// The physics world's inner state, shared by the files that make it up: PhysicsWorld.cpp (the
// public face, layers and the step), PhysicsSync.cpp (structure and poses pushed to Bullet),
// PhysicsContacts.cpp (the pair rule, contact gathering and notifications) and
// PhysicsQueries.cpp (sphere and ray queries). Only those files include it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/QueryGrid.h"

namespace outpost {

namespace physics_detail {

// Which of our entries a Bullet object stands for (its user index).
enum : int { kColliderObject = 1, kBodyObject = 2 };

struct BodyEntry;

struct ColliderEntry {
    Collider* collider = nullptr;
    SceneObject* owningObject = nullptr;  // the collider's object, read by queries without a detour
    uint32_t id = 0;
    BodyEntry* owner = nullptr;  // the body it moves with
    // The body found for it last, good while neither the parenting nor the set of bodies changed.
    BodyEntry* foundOwner = nullptr;
    uint64_t foundAtReparent = ~uint64_t(0);
    uint64_t foundAtBodies = ~uint64_t(0);
    bool inCompound = false;     // a solid part of the owner's compound shape
    int childIndex = -1;
    bool needsRebuild = true;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // its own Bullet object, when not in a compound
    // What Bullet was given last.
    WorldShape dims;
    // What `dims` was worked out from: the object's world stamp, the collider's centre and the
    // object's scale. While the first two hold, the pose in `dims` holds.
    uint64_t shapeStamp = ~uint64_t(0);
    Vec3 shapeCenter{0};
    Vec3 shapeScale{1};
    Vec3 shapeLocalScale{1};  // the object's own scale then
    bool trigger = false;
    int layer = 0;
    btTransform pose = btTransform::getIdentity();  // world pose (own object) or pose in the body
};

struct BodyEntry {
    RigidBody* rb = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderEntry*> children;  // in join order, as in the compound
    bool inWorld = false;
    bool direct = false;  // one collider at the body's origin: its shape is used without a compound
    bool structureDirty = true;
    bool propsDirty = true;
    int layer = 0;
    Vec3 lastPos{0};
    Quat lastRot{1, 0, 0, 0};
};

constexpr float kSolidContactSlop = 0.01f;  // resting solids touch within this gap
constexpr size_t kMaxContactsPerPair = 4;

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Pose(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

inline bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
           a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}

inline uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(std::min(a, b)) << 32) | std::max(a, b); }

}  // namespace physics_detail

using physics_detail::BodyEntry;
using physics_detail::ColliderEntry;
using physics_detail::FromBt;
using physics_detail::kMaxContactsPerPair;
using physics_detail::kSolidContactSlop;
using physics_detail::PairKey;
using physics_detail::Pose;
using physics_detail::SameTransform;
using physics_detail::ToBt;

struct PhysicsWorld::Impl {
    // A touching pair; kept in flat lists sorted by key, so a step allocates nothing for it.
    struct Pair {
        uint64_t key = 0;
        uint32_t a = 0, b = 0;  // join ids, a < b
        ColliderEntry* ea = nullptr;  // their entries, valid until a collider is removed
        ColliderEntry* eb = nullptr;
        bool trigger = false;
        bool fresh = false;  // began this step
        bool gone = false;   // ended by a hook while this step's notifications go out
        uint8_t count = 0;
        ContactPoint contacts[kMaxContactsPerPair];  // as seen from a
    };
    enum class Phase { Enter, Stay, Exit };

    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            return impl->PairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                     static_cast<const btCollisionObject*>(p1->m_clientObject));
        }
    };

    // Bullet's dispatcher, knowing its world: our narrow-phase callback reads the pairs' entries.
    struct Dispatcher : btCollisionDispatcher {
        using btCollisionDispatcher::btCollisionDispatcher;
        Impl* impl = nullptr;
    };

    explicit Impl(Scene& s);

    ~Impl();

    Scene& scene;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    Filter filter;
    uint32_t matrix[32];
    uint32_t nextId = 1;  // the next collider's join order
    std::vector<std::unique_ptr<ColliderEntry>> colliders;  // ascending id
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::unordered_map<const SceneObject*, BodyEntry*> bodyByObject;
    std::unordered_map<uint32_t, ColliderEntry*> colliderById;
    std::vector<Pair> touching;  // ascending key
    std::vector<Pair> gathered;  // this step's contacts as Bullet lists them, then sorted
    std::vector<Pair> ended;
    std::vector<Pair> triggerHits;  // this step's trigger pairs decided without Bullet (PhysicsTriggers.cpp)
    std::vector<std::pair<uint64_t, uint32_t>> gatherOrder;
    bool dispatching = false;
    uint64_t removals = 0;  // colliders removed so far: entry pointers taken before are checked
    // Per nesting depth of notifications (a hook may remove a collider, which notifies again).
    struct DeliveryScratch {
        std::vector<Ref<Component>> receivers;
        Collision collision;
    };
    std::vector<std::unique_ptr<DeliveryScratch>> scratch;
    size_t deliveryDepth = 0;
    uint64_t syncedFrame = ~uint64_t(0);
    uint64_t settingsLoad = ~uint64_t(0);
    uint64_t steps = 0;
    bool dirty = true;
    bool pushed = false;        // the sync under way gave Bullet a new pose or structure
    uint64_t bodyChanges = 0;   // bodies added or removed so far
    size_t sleepingBodies = 0;  // dynamic bodies asleep after the last step
    // Overlap queries read a packed copy of every collider's world pose and box, taken after
    // anything moved.
    struct QueryRecord {
        btTransform pose;
        WorldShape dims;  // only the sizes are read; the pose above places it
        bool trigger = false;
        ColliderEntry* entry = nullptr;
    };
    std::vector<QueryRecord> queryRecords;  // ascending join order
    std::vector<physics_detail::QueryGrid::Box> queryBoxes;
    physics_detail::QueryGrid queryGrid;
    bool queryStale = true;
    std::vector<uint32_t> queryFound;  // reused by every query
    std::vector<Collider*> sweepStart;  // reused by every sweep

    // --- PhysicsWorld.cpp: layers and the step ----------------------------------------------

    // Whether layers a and b meet (layers outside 0..31 meet everything); asked by the
    // broadphase for every pair it finds.
    bool Collide(int a, int b) const {
        if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
        return (matrix[a] >> b) & 1u;
    }
    void RefreshSettings();
    void RefilterAll();
    void WriteBack();
    void Step(float dt);

    // --- PhysicsSync.cpp: structure, poses and sleep ------------------------------------------

    BodyEntry* FindOwner(const SceneObject& o) const;
    BodyEntry* OwnerOf(ColliderEntry& e) const;
    static btTransform ObjectPose(const SceneObject& o);
    static btTransform LocalPose(const Collider& c, const BodyEntry& owner, const btTransform& bodyPose,
                                 const WorldShape& ws);
    void AddBodyToWorld(BodyEntry& b);
    void WakeAround(const btVector3& lo, const btVector3& hi);
    void WakeAround(const btCollisionObject& o);
    void WakeAll();
    void RemoveObject(btCollisionObject& o);
    void RemoveBodyFromWorld(BodyEntry& b);
    void ApplyBodyProps(BodyEntry& b);
    void RebuildBody(BodyEntry& b);
    void Detach(ColliderEntry& e);
    void SyncCollider(ColliderEntry& e);
    void SyncBody(BodyEntry& b);
    void Sync();
    void EnsureSynced();

    // --- PhysicsContacts.cpp: the pair rule, gathering and notifications ----------------------

    static BodyEntry* OwnerOf(const btCollisionObject* o);
    static int LayerOf(const btCollisionObject* o);
    bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
    ColliderEntry* Resolve(const btCollisionObject* o, int index) const;
    void GatherTouching();
    ColliderEntry* ById(uint32_t id) const;
    Vec3 VelocityOf(const ColliderEntry& e) const;
    void DeliverSide(uint32_t selfId, ColliderEntry* selfPtr, uint32_t otherId, ColliderEntry* otherPtr, Phase phase,
                     const Pair& p, bool flip, uint64_t validAt);
    void Deliver(const Pair& p, Phase phase, uint64_t validAt);
    void DispatchContacts();
    const Pair* FindTouching(uint64_t key) const;

    // --- PhysicsTriggers.cpp: trigger pairs of simple shapes decided by plain geometry ---------

    enum class TriggerTest { Unknown, Apart, Touching };
    static TriggerTest TestTriggerShapes(const btCollisionShape& s0, const btTransform& p0, const btCollisionShape& s1,
                                         const btTransform& p1);
    struct SingleShape {
        ColliderEntry* entry = nullptr;
        const btCollisionShape* shape = nullptr;
        btTransform pose;
    };
    static bool SingleCollider(const btCollisionObject* o, SingleShape& out);
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    void AddTriggerHit(ColliderEntry& c0, ColliderEntry& c1);

    // --- PhysicsQueries.cpp ------------------------------------------------------------------

    void EnsureQueryGrid();
    static physics_detail::QueryGrid::Box BoundsOf(const WorldShape& d, const btTransform& pose);
};

}  // namespace outpost
