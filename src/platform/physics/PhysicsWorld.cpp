#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/QueryGrid.h"
#include "platform/physics/RigidBody.h"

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
    bool inCompound = false;     // a solid part of the owner's compound shape
    int childIndex = -1;
    bool needsRebuild = true;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // its own Bullet object, when not in a compound
    // What Bullet was given last.
    WorldShape dims;
    bool trigger = false;
    int layer = 0;
    btTransform pose = btTransform::getIdentity();  // world pose (own object) or pose in the body
};

struct BodyEntry {
    RigidBody* rb = nullptr;
    uint32_t id = 0;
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

}  // namespace physics_detail

using physics_detail::BodyEntry;
using physics_detail::ColliderEntry;

namespace {

constexpr float kSolidContactSlop = 0.01f;  // resting solids touch within this gap
constexpr size_t kMaxContactsPerPair = 4;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform Pose(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getBasis()[0] == b.getBasis()[0] &&
           a.getBasis()[1] == b.getBasis()[1] && a.getBasis()[2] == b.getBasis()[2];
}

bool SameDims(const WorldShape& a, const WorldShape& b) {
    return a.kind == b.kind && a.halfExtents == b.halfExtents && a.radius == b.radius &&
           a.halfHeight == b.halfHeight;
}

std::unique_ptr<btCollisionShape> MakeShape(const WorldShape& s) {
    constexpr float kMin = 1e-4f;
    switch (s.kind) {
        case ColliderShape::Box: {
            const Vec3 h = glm::max(s.halfExtents, Vec3(kMin));
            auto box = std::make_unique<btBoxShape>(ToBt(h));
            // Bullet keeps its margin inside the box; small boxes need a smaller one.
            box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
            return box;
        }
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(std::max(s.radius, kMin));
        case ColliderShape::Capsule:
            return std::make_unique<btCapsuleShape>(std::max(s.radius, kMin), 2.0f * s.halfHeight);
    }
    return nullptr;
}

// Does a sphere meet a shape placed at `pose`?
bool SphereMeets(const Vec3& c, float r, const WorldShape& dims, const btTransform& pose) {
    const Vec3 local = FromBt(pose.invXform(ToBt(c)));
    switch (dims.kind) {
        case ColliderShape::Box: {
            const Vec3 q = glm::clamp(local, -dims.halfExtents, dims.halfExtents);
            const Vec3 d = local - q;
            return glm::dot(d, d) <= r * r;
        }
        case ColliderShape::Sphere: {
            const float rr = r + dims.radius;
            return glm::dot(local, local) <= rr * rr;
        }
        case ColliderShape::Capsule: {
            const Vec3 d = local - Vec3(0, std::clamp(local.y, -dims.halfHeight, dims.halfHeight), 0);
            const float rr = r + dims.radius;
            return glm::dot(d, d) <= rr * rr;
        }
    }
    return false;
}

uint64_t PairKey(uint32_t a, uint32_t b) { return (uint64_t(std::min(a, b)) << 32) | std::max(a, b); }

}  // namespace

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

    explicit Impl(Scene& s) : scene(s) {
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                          config.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        // Standing colliders keep their boxes; we refresh them when they move.
        world->setForceUpdateAllAabbs(false);
        filter.impl = this;
        world->getPairCache()->setOverlapFilterCallback(&filter);
        std::fill(std::begin(matrix), std::end(matrix), 0xFFFFFFFFu);
    }

    ~Impl() {
        for (auto& c : colliders) {
            if (c->object) world->removeCollisionObject(c->object.get());
            c->collider->world_ = nullptr;
            c->collider->entry_ = nullptr;
            c->collider->joinOrder_ = 0;
        }
        for (auto& b : bodies) {
            if (b->inWorld) world->removeRigidBody(b->body.get());
            b->rb->world_ = nullptr;
            b->rb->entry_ = nullptr;
        }
        colliders.clear();
        bodies.clear();
        world.reset();
    }

    Scene& scene;
    PhysicsWorld* self = nullptr;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    Filter filter;
    uint32_t matrix[32];
    uint32_t nextId = 1;
    std::vector<std::unique_ptr<ColliderEntry>> colliders;  // ascending id
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::unordered_map<const SceneObject*, BodyEntry*> bodyByObject;
    std::unordered_map<uint32_t, ColliderEntry*> colliderById;
    std::vector<Pair> touching;  // ascending key
    std::vector<Pair> gathered;  // this step's contacts as Bullet lists them, then sorted
    std::vector<Pair> ended;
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

    // --- layers -------------------------------------------------------------------------

    bool Collide(int a, int b) const {
        if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
        return (matrix[a] >> b) & 1u;
    }

    void RefreshSettings() {
        if (settingsLoad == scene.LoadCount()) return;
        settingsLoad = scene.LoadCount();
        std::fill(std::begin(matrix), std::end(matrix), 0xFFFFFFFFu);
        const nlohmann::json& settings = scene.Settings();
        auto it = settings.find("layerCollisions");
        if (it == settings.end()) return;
        // Each named layer meets only the layers it lists; a pair meets when neither side's
        // list excludes the other.
        auto complain = [&](const std::string& what) {
            std::cerr << "outpost: scene '" << scene.FilePath().string() << "': layerCollisions: " << what << "\n";
        };
        if (!it->is_object()) return complain("expected an object of layer names to lists of layer names");
        for (auto entry = it->begin(); entry != it->end(); ++entry) {
            const int layer = scene.LayerIndex(entry.key());
            if (layer < 0) {
                complain("unknown layer '" + entry.key() + "'");
                continue;
            }
            uint32_t allowed = 0;
            if (entry->is_string() && entry->get<std::string>() == "Everything") {
                allowed = 0xFFFFFFFFu;
            } else if (entry->is_array()) {
                for (const auto& name : *entry) {
                    const int other = name.is_string() ? scene.LayerIndex(name.get<std::string>()) : -1;
                    if (other < 0)
                        complain("unknown layer " + name.dump() + " in the list of '" + entry.key() + "'");
                    else
                        allowed |= 1u << other;
                }
            } else {
                complain("the entry of '" + entry.key() + "' is not a list of layer names");
                continue;
            }
            for (int other = 0; other < 32; ++other)
                if (!((allowed >> other) & 1u)) {
                    matrix[layer] &= ~(1u << other);
                    matrix[other] &= ~(1u << layer);
                }
        }
        RefilterAll();
    }

    // Pairs already found keep existing until re-added; a changed matrix re-adds everything.
    void RefilterAll() {
        // Re-adding drops Bullet's contacts; every body wakes so that they are found again.
        for (auto& c : colliders)
            if (c->object) {
                world->removeCollisionObject(c->object.get());
                world->addCollisionObject(c->object.get());
            }
        for (auto& b : bodies)
            if (b->inWorld) {
                world->removeRigidBody(b->body.get());
                AddBodyToWorld(*b);
            }
    }

    // --- pair rule ------------------------------------------------------------------------

    static BodyEntry* OwnerOf(const btCollisionObject* o) {
        if (o->getUserIndex() == physics_detail::kBodyObject) return static_cast<BodyEntry*>(o->getUserPointer());
        return static_cast<ColliderEntry*>(o->getUserPointer())->owner;
    }
    static int LayerOf(const btCollisionObject* o) {
        if (o->getUserIndex() == physics_detail::kBodyObject) return static_cast<BodyEntry*>(o->getUserPointer())->layer;
        return static_cast<ColliderEntry*>(o->getUserPointer())->layer;
    }

    // A pair reports (and solids push each other) when at least one side moves with a rigid
    // body, kinematic or not, the two are not parts of one body, and their layers meet.
    bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
        BodyEntry* ba = OwnerOf(a);
        BodyEntry* bb = OwnerOf(b);
        if (!ba && !bb) return false;
        if (ba == bb) return false;
        if (a->getUserIndex() == physics_detail::kBodyObject && ba->children.empty()) return false;
        if (b->getUserIndex() == physics_detail::kBodyObject && bb->children.empty()) return false;
        return Collide(LayerOf(a), LayerOf(b));
    }

    // --- structure ------------------------------------------------------------------------

    BodyEntry* FindOwner(const SceneObject& o) const {
        for (const SceneObject* at = &o; at; at = at->Parent()) {
            auto it = bodyByObject.find(at);
            if (it != bodyByObject.end()) return it->second;
        }
        return nullptr;
    }

    static btTransform ObjectPose(const SceneObject& o) {
        return Pose(o.transform.Position(), o.transform.Rotation());
    }

    // Where a solid collider sits in its body. A collider centred on the body's own object sits
    // exactly at its origin: computing that through the world pose would leave rounding noise
    // and cost the body its plain (non-compound) shape.
    static btTransform LocalPose(const Collider& c, const BodyEntry& owner, const btTransform& bodyPose,
                                 const WorldShape& ws) {
        if (&c.object() == &owner.rb->object() && c.center == Vec3(0)) return btTransform::getIdentity();
        return bodyPose.inverseTimes(Pose(ws.position, ws.rotation));
    }

    void AddBodyToWorld(BodyEntry& b) {
        world->addRigidBody(b.body.get());
        const RigidBody& r = *b.rb;
        // Dynamic bodies fall asleep once they rest (Bullet then skips them and their contacts
        // keep their last state, so touching pairs still report Stay). Kinematic bodies follow
        // code and agents and stay awake. Adding a body wakes it: its contacts must be found
        // again.
        if (r.isKinematic) {
            b.body->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            b.body->forceActivationState(ACTIVE_TAG);
            b.body->setDeactivationTime(0);
        }
        if (!r.useGravity || r.isKinematic) {
            b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(btVector3(0, 0, 0));
        } else {
            b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(world->getGravity());
        }
        b.inWorld = true;
    }

    // --- sleep ------------------------------------------------------------------------------

    // Bullet wakes a sleeping body only through an awake body touching it. What code does
    // (moving, removing or adding colliders and bodies, switching layers) wakes the sleeping
    // bodies near the place it happens, so nothing is left hanging in the air or misses a
    // new contact.
    void WakeAround(const btVector3& lo, const btVector3& hi) {
        if (sleepingBodies == 0) return;
        struct Wake : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                if (o->getUserIndex() == physics_detail::kBodyObject && !o->isActive()) o->activate(true);
                return true;
            }
        } wake;
        const btVector3 pad(kSolidContactSlop, kSolidContactSlop, kSolidContactSlop);
        broadphase->aabbTest(lo - pad, hi + pad, wake);
    }

    void WakeAround(const btCollisionObject& o) {
        if (const btBroadphaseProxy* p = o.getBroadphaseHandle()) WakeAround(p->m_aabbMin, p->m_aabbMax);
    }

    void WakeAll() {
        for (auto& b : bodies)
            if (b->inWorld && !b->rb->isKinematic) b->body->activate(true);
    }

    void RemoveObject(btCollisionObject& o) {
        WakeAround(o);
        world->removeCollisionObject(&o);
    }

    void RemoveBodyFromWorld(BodyEntry& b) {
        WakeAround(*b.body);
        world->removeRigidBody(b.body.get());
    }

    void ApplyBodyProps(BodyEntry& b) {
        const RigidBody& r = *b.rb;
        btRigidBody& body = *b.body;
        btVector3 inertia(0, 0, 0);
        if (r.isKinematic) {
            body.setMassProps(0, inertia);
            body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            const float m = std::max(r.mass, 1e-4f);
            if (!b.children.empty()) b.body->getCollisionShape()->calculateLocalInertia(m, inertia);
            body.setCollisionFlags(body.getCollisionFlags() &
                                   ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            body.setMassProps(m, inertia);
        }
        body.updateInertiaTensor();
        // Per-second drag turned into Bullet's damping fraction.
        const float lin = 1.0f - std::exp(-std::max(0.0f, r.drag));
        const float ang = 1.0f - std::exp(-std::max(0.0f, r.angularDrag));
        body.setDamping(lin, ang);
        body.setLinearFactor(btVector3(r.freezePositionX ? 0 : 1, r.freezePositionY ? 0 : 1, r.freezePositionZ ? 0 : 1));
        body.setAngularFactor(btVector3(r.freezeRotationX ? 0 : 1, r.freezeRotationY ? 0 : 1, r.freezeRotationZ ? 0 : 1));
        body.setFriction(0.5f);
        b.propsDirty = false;
    }

    void RebuildBody(BodyEntry& b) {
        const bool had = b.inWorld;
        btVector3 lin(0, 0, 0), ang(0, 0, 0);
        if (b.body) {
            lin = b.body->getLinearVelocity();
            ang = b.body->getAngularVelocity();
        } else {
            lin = ToBt(b.rb->velocity);
            ang = ToBt(b.rb->angularVelocity);
        }
        if (had) {
            RemoveBodyFromWorld(b);
            b.inWorld = false;
        }
        const SceneObject& o = b.rb->object();
        const btTransform bodyPose = ObjectPose(o);
        auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
        for (size_t i = 0; i < b.children.size(); ++i) {
            ColliderEntry& c = *b.children[i];
            const btTransform local = LocalPose(*c.collider, b, bodyPose, c.dims);
            compound->addChildShape(local, c.shape.get());
            c.childIndex = int(i);
            c.pose = local;
        }
        // Most bodies carry one collider at their origin; a compound would only cost time.
        b.direct = b.children.size() == 1 && SameTransform(b.children[0]->pose, btTransform::getIdentity());
        btCollisionShape* shape = b.direct ? b.children[0]->shape.get() : compound.get();
        if (!b.body) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape);
            b.body = std::make_unique<btRigidBody>(info);
            b.body->setUserIndex(physics_detail::kBodyObject);
            b.body->setUserPointer(&b);
        } else {
            b.body->setCollisionShape(shape);
        }
        b.compound = std::move(compound);
        ApplyBodyProps(b);
        b.body->setWorldTransform(bodyPose);
        b.body->setInterpolationWorldTransform(bodyPose);
        b.body->setLinearVelocity(lin);
        b.body->setAngularVelocity(ang);
        b.layer = o.layer;
        b.lastPos = o.transform.Position();
        b.lastRot = o.transform.Rotation();
        AddBodyToWorld(b);
        b.structureDirty = false;
    }

    void Detach(ColliderEntry& e) {
        if (e.inCompound && e.owner) {
            auto& list = e.owner->children;
            list.erase(std::remove(list.begin(), list.end(), &e), list.end());
            // The compound still points at this shape: rebuild before it goes.
            RebuildBody(*e.owner);
        }
        e.inCompound = false;
        e.childIndex = -1;
        if (e.object) {
            RemoveObject(*e.object);
            e.object.reset();
        }
    }

    void SyncCollider(ColliderEntry& e) {
        Collider& c = *e.collider;
        const SceneObject& o = c.object();
        BodyEntry* owner = FindOwner(o);
        const bool trigger = c.isTrigger;
        const WorldShape ws = c.ComputeWorldShape();
        const bool wantCompound = owner && !trigger;
        if (e.needsRebuild || owner != e.owner || wantCompound != e.inCompound || trigger != e.trigger ||
            !SameDims(ws, e.dims)) {
            Detach(e);
            e.needsRebuild = false;
            e.owner = owner;
            e.trigger = trigger;
            e.dims = ws;
            e.layer = o.layer;
            e.shape = MakeShape(ws);
            if (wantCompound) {
                auto& list = owner->children;
                list.insert(std::upper_bound(list.begin(), list.end(), &e,
                                             [](const ColliderEntry* x, const ColliderEntry* y) { return x->id < y->id; }),
                            &e);
                e.inCompound = true;
                owner->structureDirty = true;
            } else {
                e.object = std::make_unique<btCollisionObject>();
                e.object->setCollisionShape(e.shape.get());
                int flags = owner ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
                if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                e.object->setCollisionFlags(flags);
                e.object->setUserIndex(physics_detail::kColliderObject);
                e.object->setUserPointer(&e);
                e.pose = Pose(ws.position, ws.rotation);
                e.object->setWorldTransform(e.pose);
                e.object->setInterpolationWorldTransform(e.pose);
                world->addCollisionObject(e.object.get());
                // Parts of a body must stay awake to meet standing colliders; standing ones
                // sleep and are refreshed by hand when moved.
                e.object->forceActivationState(owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
                WakeAround(*e.object);
            }
            return;
        }
        e.dims.position = ws.position;
        e.dims.rotation = ws.rotation;
        if (e.inCompound) {
            if (owner->structureDirty) return;
            const btTransform local = LocalPose(c, *owner, ObjectPose(owner->rb->object()), ws);
            if (!SameTransform(local, e.pose)) {
                e.pose = local;
                if (owner->direct)
                    owner->structureDirty = true;  // no longer at the origin: needs the compound
                else
                    owner->compound->updateChildTransform(e.childIndex, local, true);
                owner->body->activate(true);
            }
            return;
        }
        if (o.layer != e.layer) {
            e.layer = o.layer;
            RemoveObject(*e.object);
            world->addCollisionObject(e.object.get());
            e.object->forceActivationState(owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
            WakeAround(*e.object);
        }
        const btTransform pose = Pose(ws.position, ws.rotation);
        if (!SameTransform(pose, e.pose)) {
            e.pose = pose;
            // A standing collider moved by code wakes what rested on or in it and what it
            // meets now; parts of bodies are awake and meet sleeping bodies anyway.
            if (!owner) WakeAround(*e.object);
            e.object->setWorldTransform(pose);
            world->updateSingleAabb(e.object.get());
            if (!owner) WakeAround(*e.object);
        }
    }

    void SyncBody(BodyEntry& b) {
        const SceneObject& o = b.rb->object();
        if (b.structureDirty) return RebuildBody(b);
        if (b.propsDirty) {
            RemoveBodyFromWorld(b);
            ApplyBodyProps(b);
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            AddBodyToWorld(b);
        }
        if (o.layer != b.layer) {
            b.layer = o.layer;
            RemoveBodyFromWorld(b);
            AddBodyToWorld(b);
        }
        const Vec3 p = o.transform.Position();
        const Quat q = o.transform.Rotation();
        if (p == b.lastPos && q == b.lastRot) return;
        b.lastPos = p;
        b.lastRot = q;
        WakeAround(*b.body);  // what rested on it where it was
        if (b.rb->isKinematic) {
            // Bullet derives the kinematic velocity from the previous pose.
            b.body->setWorldTransform(Pose(p, q));
        } else {
            // Code moved a dynamic body: it jumps there.
            b.body->setCenterOfMassTransform(Pose(p, q));
            b.body->setInterpolationWorldTransform(Pose(p, q));
            b.body->activate(true);
        }
        world->updateSingleAabb(b.body.get());
    }

    void Sync() {
        RefreshSettings();
        for (size_t i = 0; i < colliders.size(); ++i) SyncCollider(*colliders[i]);
        for (auto& b : bodies) SyncBody(*b);
        syncedFrame = scene.time.frameCount;
        dirty = false;
        queryStale = true;
    }

    void EnsureSynced() {
        if (dirty || syncedFrame != scene.time.frameCount) Sync();
    }

    void EnsureQueryGrid() {
        if (!queryStale) return;
        queryStale = false;
        queryRecords.clear();
        queryBoxes.clear();
        for (auto& c : colliders) {
            ColliderEntry& e = *c;
            btTransform pose;
            if (e.object) {
                pose = e.pose;
            } else if (e.inCompound && e.owner && e.owner->body) {
                const btTransform& bodyPose = e.owner->body->getWorldTransform();
                pose = e.owner->direct ? bodyPose : bodyPose * e.pose;
            } else {
                continue;  // not in the simulation yet
            }
            queryRecords.push_back({pose, e.dims, e.trigger, &e});
            queryBoxes.push_back(BoundsOf(e.dims, pose));
        }
        queryGrid.Build(queryBoxes);
    }

    static physics_detail::QueryGrid::Box BoundsOf(const WorldShape& d, const btTransform& pose) {
        const btMatrix3x3& m = pose.getBasis();
        Vec3 ext(0);
        switch (d.kind) {
            case ColliderShape::Box:
                for (int i = 0; i < 3; ++i)
                    ext[i] = std::abs(m[i][0]) * d.halfExtents.x + std::abs(m[i][1]) * d.halfExtents.y +
                             std::abs(m[i][2]) * d.halfExtents.z;
                break;
            case ColliderShape::Sphere:
                ext = Vec3(d.radius);
                break;
            case ColliderShape::Capsule:
                for (int i = 0; i < 3; ++i) ext[i] = std::abs(m[i][1]) * d.halfHeight + d.radius;
                break;
        }
        ext += Vec3(1e-4f);  // rounding must never drop a shape that just touches the sphere
        const Vec3 p = FromBt(pose.getOrigin());
        return {p - ext, p + ext};
    }

    // --- contacts -------------------------------------------------------------------------

    ColliderEntry* Resolve(const btCollisionObject* o, int index) const {
        if (o->getUserIndex() == physics_detail::kColliderObject) return static_cast<ColliderEntry*>(o->getUserPointer());
        auto* b = static_cast<BodyEntry*>(o->getUserPointer());
        if (index >= 0 && size_t(index) < b->children.size()) return b->children[size_t(index)];
        return b->children.size() == 1 ? b->children[0] : nullptr;
    }

    // Fills `gathered` with this step's touching pairs, ascending key, contact points in
    // Bullet's order (at most kMaxContactsPerPair).
    void GatherTouching() {
        gathered.clear();
        const int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const int np = m->getNumContacts();
            for (int j = 0; j < np; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                ColliderEntry* c0 = Resolve(m->getBody0(), pt.m_index0);
                ColliderEntry* c1 = Resolve(m->getBody1(), pt.m_index1);
                if (!c0 || !c1 || c0 == c1) continue;
                const bool trigger = c0->trigger || c1->trigger;
                if (pt.getDistance() > (trigger ? 0.0f : kSolidContactSlop)) continue;
                const uint64_t key = PairKey(c0->id, c1->id);
                if (gathered.empty() || gathered.back().key != key) {
                    Pair& p = gathered.emplace_back();
                    p.key = key;
                    const bool zeroFirst = c0->id < c1->id;
                    p.a = zeroFirst ? c0->id : c1->id;
                    p.b = zeroFirst ? c1->id : c0->id;
                    p.ea = zeroFirst ? c0 : c1;
                    p.eb = zeroFirst ? c1 : c0;
                    p.trigger = trigger;
                }
                Pair& p = gathered.back();
                if (!trigger && p.count < kMaxContactsPerPair) {
                    // Bullet's normal points from body1 towards body0.
                    const bool aIsBody0 = c0->id == p.a;
                    const btVector3 nrm = aIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                    p.contacts[p.count++] = {FromBt(pt.getPositionWorldOnB()), FromBt(nrm), pt.getDistance()};
                }
            }
        }
        // Sort by key; runs of one pair (from several manifolds) merge, keeping Bullet's order.
        gatherOrder.clear();
        bool sorted = true;
        for (uint32_t i = 0; i < gathered.size(); ++i) {
            gatherOrder.emplace_back(gathered[i].key, i);
            if (i > 0 && gathered[i - 1].key >= gathered[i].key) sorted = false;
        }
        if (sorted) return;
        std::sort(gatherOrder.begin(), gatherOrder.end());
        std::vector<Pair>& merged = ended;  // free until the dispatch fills it
        merged.clear();
        for (auto [key, index] : gatherOrder) {
            const Pair& p = gathered[index];
            if (!merged.empty() && merged.back().key == key) {
                Pair& m = merged.back();
                for (uint8_t k = 0; k < p.count && m.count < kMaxContactsPerPair; ++k) m.contacts[m.count++] = p.contacts[k];
            } else {
                merged.push_back(p);
            }
        }
        std::swap(gathered, merged);
    }

    ColliderEntry* ById(uint32_t id) const {
        auto it = colliderById.find(id);
        return it == colliderById.end() ? nullptr : it->second;
    }

    Vec3 VelocityOf(const ColliderEntry& e) const {
        if (!e.owner || !e.owner->body) return Vec3(0);
        return FromBt(e.owner->body->getLinearVelocity());
    }

    // Calls the hooks of `self`'s object and of its body's object, telling them of `other`.
    // The entry pointers hold while no collider was removed since `validAt`; after that the
    // ids are looked up again (a hook may have taken either collider away).
    void DeliverSide(uint32_t selfId, ColliderEntry* selfPtr, uint32_t otherId, ColliderEntry* otherPtr, Phase phase,
                     const Pair& p, bool flip, uint64_t validAt) {
        auto live = [&](uint32_t id, ColliderEntry* ptr) { return removals == validAt ? ptr : ById(id); };
        ColliderEntry* selfEntry = live(selfId, selfPtr);
        ColliderEntry* otherEntry = live(otherId, otherPtr);
        if (!selfEntry || !otherEntry) return;
        // Held as Refs: a hook of the first may take the second away.
        Ref<SceneObject> receivers[2] = {&selfEntry->collider->object(), nullptr};
        if (selfEntry->owner && &selfEntry->owner->rb->object() != receivers[0].Get())
            receivers[1] = &selfEntry->owner->rb->object();
        if (scratch.size() <= deliveryDepth) scratch.push_back(std::make_unique<DeliveryScratch>());
        DeliveryScratch& mine = *scratch[deliveryDepth];
        ++deliveryDepth;
        struct Leave {
            size_t& depth;
            ~Leave() { --depth; }
        } leave{deliveryDepth};
        Collision& collision = mine.collision;
        if (!p.trigger) {
            collision.collider = otherEntry->collider;
            collision.rigidbody = otherEntry->owner ? otherEntry->owner->rb : nullptr;
            collision.relativeVelocity = VelocityOf(*otherEntry) - VelocityOf(*selfEntry);
            collision.contacts.assign(p.contacts, p.contacts + p.count);
            if (flip)
                for (auto& c : collision.contacts) c.normal = -c.normal;
        }
        for (const Ref<SceneObject>& receiver : receivers) {
            SceneObject* target = receiver.Get();
            if (!target) continue;
            std::vector<Ref<Component>>& list = mine.receivers;
            list.clear();
            for (auto& c : target->Components()) list.emplace_back(c.get());
            for (auto& ref : list) {
                Component* comp = ref.Get();
                if (!comp || !comp->IsActiveAndEnabled()) continue;
                // Spawned since the last start pass (by an earlier hook of this dispatch):
                // it starts before its first contact.
                if (!scene.EnsureStarted(*comp) || !comp->IsActiveAndEnabled()) continue;
                otherEntry = live(otherId, otherPtr);
                if (!otherEntry) return;  // a hook took the other collider away
                Collider& other = *otherEntry->collider;
                if (p.trigger) {
                    if (phase == Phase::Enter) comp->OnTriggerEnter(other);
                    else if (phase == Phase::Stay) comp->OnTriggerStay(other);
                    else comp->OnTriggerExit(other);
                } else {
                    if (phase == Phase::Enter) comp->OnCollisionEnter(collision);
                    else if (phase == Phase::Stay) comp->OnCollisionStay(collision);
                    else comp->OnCollisionExit(collision);
                }
            }
            list.clear();
        }
    }

    void Deliver(const Pair& p, Phase phase, uint64_t validAt) {
        DeliverSide(p.a, p.ea, p.b, p.eb, phase, p, false, validAt);
        DeliverSide(p.b, p.eb, p.a, p.ea, phase, p, true, validAt);
    }

    void DispatchContacts() {
        Scene::HookScope hooks(scene);
        scene.RunPendingStarts();  // what came up during this step starts before its contacts
        GatherTouching();
        // Both lists ascend by key: one walk finds what ended and what began.
        std::vector<Pair> endedNow;
        endedNow.swap(ended);
        endedNow.clear();
        size_t old = 0;
        for (Pair& p : gathered) {
            while (old < touching.size() && touching[old].key < p.key) endedNow.push_back(touching[old++]);
            p.fresh = !(old < touching.size() && touching[old].key == p.key);
            if (!p.fresh) ++old;
        }
        while (old < touching.size()) endedNow.push_back(touching[old++]);
        std::swap(touching, gathered);
        const uint64_t validAt = removals;
        dispatching = true;
        for (const Pair& p : endedNow) Deliver(p, Phase::Exit, validAt);
        for (size_t i = 0; i < touching.size(); ++i) {
            if (touching[i].gone) continue;  // ended by a hook (a collider went away)
            const Pair p = touching[i];
            if (p.fresh) {
                Deliver(p, Phase::Enter, validAt);
                if (touching[i].gone) continue;
            }
            Deliver(p, Phase::Stay, validAt);
        }
        dispatching = false;
        touching.erase(std::remove_if(touching.begin(), touching.end(), [](const Pair& p) { return p.gone; }),
                       touching.end());
        endedNow.clear();
        ended.swap(endedNow);
    }

    const Pair* FindTouching(uint64_t key) const {
        auto it = std::lower_bound(touching.begin(), touching.end(), key,
                                   [](const Pair& p, uint64_t k) { return p.key < k; });
        return it != touching.end() && it->key == key && !it->gone ? &*it : nullptr;
    }

    void WriteBack() {
        sleepingBodies = 0;
        for (auto& b : bodies) {
            if (!b->inWorld || b->rb->isKinematic) continue;
            if (!b->body->isActive()) {
                // Asleep: it has not moved, and Bullet has zeroed its velocity.
                ++sleepingBodies;
                b->rb->velocity = Vec3(0);
                b->rb->angularVelocity = Vec3(0);
                continue;
            }
            const btTransform& t = b->body->getWorldTransform();
            Transform& tr = b->rb->object().transform;
            tr.SetPosition(FromBt(t.getOrigin()));
            tr.SetRotation(FromBt(t.getRotation()));
            b->lastPos = tr.Position();
            b->lastRot = tr.Rotation();
            b->rb->velocity = FromBt(b->body->getLinearVelocity());
            b->rb->angularVelocity = FromBt(b->body->getAngularVelocity());
        }
    }

    void Step(float dt) {
        Sync();
        world->stepSimulation(dt, 0, dt);
        ++steps;
        queryStale = true;
        WriteBack();
        for (auto& b : bodies)
            if (b->inWorld && b->rb->isKinematic) b->rb->velocity = FromBt(b->body->getLinearVelocity());
        DispatchContacts();
    }
};

// --- PhysicsWorld ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) { impl_->self = this; }
PhysicsWorld::~PhysicsWorld() = default;

bool PhysicsWorld::LayersCollide(int a, int b) const { return impl_->Collide(a, b); }

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
    impl_->RefreshSettings();
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (collide) {
        impl_->matrix[a] |= 1u << b;
        impl_->matrix[b] |= 1u << a;
    } else {
        impl_->matrix[a] &= ~(1u << b);
        impl_->matrix[b] &= ~(1u << a);
    }
    impl_->RefilterAll();
}

Vec3 PhysicsWorld::Gravity() const { return FromBt(impl_->world->getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& g) {
    impl_->world->setGravity(ToBt(g));
    impl_->WakeAll();
    for (auto& b : impl_->bodies)
        if (b->inWorld && b->rb->useGravity && !b->rb->isKinematic) b->body->setGravity(ToBt(g));
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    OverlapSphere(center, radius, mask, triggers, out);
    return out;
}

void PhysicsWorld::OverlapSphere(const Vec3& center, float radius, LayerMask mask, QueryTriggers triggers,
                                 std::vector<Collider*>& out) {
    out.clear();
    if (!(radius >= 0)) return;
    Impl& im = *impl_;
    im.EnsureSynced();
    im.EnsureQueryGrid();
    const Vec3 reach(radius);
    const bool skipTriggers = triggers == QueryTriggers::Ignore;
    std::vector<uint32_t>& found = im.queryFound;
    found.clear();
    im.queryGrid.Visit(center - reach, center + reach, [&](uint32_t i) {
        const Impl::QueryRecord& q = im.queryRecords[i];
        if (q.trigger && skipTriggers) return;
        if (!SphereMeets(center, radius, q.dims, q.pose)) return;
        // The layer is read as it is now: code may change it between two queries of a frame.
        if (mask.Contains(q.entry->owningObject->layer)) found.push_back(i);
    });
    // Records are laid out in join order, so their indices sort the same way.
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (uint32_t i : found) out.push_back(im.queryRecords[i].entry->collider);
}
bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           LayerMask mask, QueryTriggers triggers) {
    Impl& im = *impl_;
    im.EnsureSynced();
    const float len = glm::length(direction);
    if (len <= 0 || !(maxDistance > 0)) return false;
    const Vec3 dir = direction / len;
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * std::min(maxDistance, 1e6f));
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& f, const btVector3& t) : ClosestRayResultCallback(f, t) {}
        Impl* impl = nullptr;
        LayerMask mask;
        QueryTriggers triggers = QueryTriggers::Collide;
        ColliderEntry* entry = nullptr;
        bool needsCollision(btBroadphaseProxy*) const override { return true; }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ColliderEntry* e = impl->Resolve(r.m_collisionObject, index);
            if (!e || !mask.Contains(e->collider->object().layer)) return m_closestHitFraction;
            if (e->trigger && triggers == QueryTriggers::Ignore) return m_closestHitFraction;
            entry = e;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
        }
    } cb(from, to);
    cb.impl = &im;
    cb.mask = mask;
    cb.triggers = triggers;
    im.world->rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.entry) return false;
    hit.collider = cb.entry->collider;
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld.normalized());
    hit.distance = glm::length(hit.point - origin);
    return true;
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(); }

size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::BodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::TouchingPairCount() const {
    return size_t(std::count_if(impl_->touching.begin(), impl_->touching.end(), [](const auto& p) { return !p.gone; }));
}
uint64_t PhysicsWorld::StepCount() const { return impl_->steps; }

bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    if (!a.entry_ || !b.entry_) return false;
    return impl_->FindTouching(PairKey(a.entry_->id, b.entry_->id)) != nullptr;
}

void PhysicsWorld::OnFixedStep() { impl_->Step(impl_->scene.time.fixedDeltaTime); }

void PhysicsWorld::OnSceneLoaded() {
    impl_->RefreshSettings();
    impl_->dirty = true;
}

void PhysicsWorld::AddCollider(Collider& c) {
    if (c.entry_) return;
    Impl& im = *impl_;
    im.RefreshSettings();
    auto e = std::make_unique<ColliderEntry>();
    e->collider = &c;
    e->owningObject = &c.object();
    e->id = im.nextId++;
    c.world_ = this;
    c.entry_ = e.get();
    c.joinOrder_ = e->id;
    im.colliderById[e->id] = e.get();
    im.colliders.push_back(std::move(e));
    im.dirty = true;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    ColliderEntry* e = c.entry_;
    if (!e) return;
    Impl& im = *impl_;
    // Exits first, while both colliders can still be named.
    // While a step's notifications go out the list is being walked: its pairs are marked.
    std::vector<Impl::Pair> ended;
    for (auto& p : im.touching)
        if (!p.gone && (p.a == e->id || p.b == e->id)) {
            ended.push_back(p);
            p.gone = true;
        }
    if (!im.dispatching)
        im.touching.erase(std::remove_if(im.touching.begin(), im.touching.end(), [](const auto& p) { return p.gone; }),
                          im.touching.end());
    const uint64_t validAt = im.removals;
    for (const auto& p : ended) im.Deliver(p, Impl::Phase::Exit, validAt);
    if (c.entry_ != e) return;  // already gone through a hook
    ++im.removals;
    im.Detach(*e);
    im.colliderById.erase(e->id);
    c.world_ = nullptr;
    c.entry_ = nullptr;
    c.joinOrder_ = 0;
    auto& list = im.colliders;
    list.erase(std::find_if(list.begin(), list.end(), [e](auto& p) { return p.get() == e; }));
    im.dirty = true;
}

void PhysicsWorld::AddBody(RigidBody& b) {
    if (b.entry_) return;
    Impl& im = *impl_;
    auto e = std::make_unique<BodyEntry>();
    e->rb = &b;
    e->id = im.nextId++;
    b.world_ = this;
    b.entry_ = e.get();
    im.bodyByObject[&b.object()] = e.get();
    im.RebuildBody(*e);
    im.bodies.push_back(std::move(e));
    im.dirty = true;
}

void PhysicsWorld::RemoveBody(RigidBody& b) {
    BodyEntry* e = b.entry_;
    if (!e) return;
    Impl& im = *impl_;
    b.velocity = FromBt(e->body->getLinearVelocity());
    b.angularVelocity = FromBt(e->body->getAngularVelocity());
    if (e->inWorld) im.RemoveBodyFromWorld(*e);
    // Its colliders stand still (or join another body) from the next sync on.
    for (ColliderEntry* c : e->children) {
        c->inCompound = false;
        c->childIndex = -1;
        c->owner = nullptr;
        c->needsRebuild = true;
    }
    for (auto& c : im.colliders)
        if (c->owner == e) {
            if (c->object) {
                im.RemoveObject(*c->object);
                c->object.reset();
            }
            c->owner = nullptr;
            c->needsRebuild = true;
        }
    im.bodyByObject.erase(&b.object());
    b.world_ = nullptr;
    b.entry_ = nullptr;
    auto& list = im.bodies;
    list.erase(std::find_if(list.begin(), list.end(), [e](auto& p) { return p.get() == e; }));
    im.dirty = true;
}

void PhysicsWorld::BodyPropertiesChanged(RigidBody& b) {
    if (b.entry_) {
        b.entry_->propsDirty = true;
        impl_->dirty = true;
    }
}

void PhysicsWorld::SetBodyVelocity(RigidBody& b, const Vec3& v, const Vec3& w) {
    if (!b.entry_ || !b.entry_->body) return;
    btRigidBody& body = *b.entry_->body;
    // Setting a sleeping body's velocity to what it has (none) leaves it asleep; anything else
    // wakes it, or Bullet would ignore the new velocity.
    if (ToBt(v) != body.getLinearVelocity() || ToBt(w) != body.getAngularVelocity()) body.activate(true);
    body.setLinearVelocity(ToBt(v));
    body.setAngularVelocity(ToBt(w));
}

Vec3 PhysicsWorld::BodyVelocity(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body) return b.velocity;
    return FromBt(b.entry_->body->getLinearVelocity());
}

Vec3 PhysicsWorld::BodyAngularVelocity(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body) return b.angularVelocity;
    return FromBt(b.entry_->body->getAngularVelocity());
}

void PhysicsWorld::ApplyImpulse(RigidBody& b, const Vec3& impulse) {
    if (!b.entry_ || !b.entry_->body || b.isKinematic) return;
    b.entry_->body->activate(true);
    b.entry_->body->applyCentralImpulse(ToBt(impulse));
}

bool PhysicsWorld::BodySleeping(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body || !b.entry_->inWorld) return false;
    return b.entry_->body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::WakeBody(RigidBody& b) {
    if (b.entry_ && b.entry_->body && !b.isKinematic) b.entry_->body->activate(true);
}

Vec3 PhysicsWorld::BodyPosition(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body) return b.transform().Position();
    return FromBt(b.entry_->body->getWorldTransform().getOrigin());
}

}  // namespace outpost
