#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

namespace outpost {

namespace physics_detail {

// Which of our entries a Bullet object stands for (its user index).
enum : int { kColliderObject = 1, kBodyObject = 2 };

struct BodyEntry;

struct ColliderEntry {
    Collider* collider = nullptr;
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
    struct Pair {
        uint32_t a = 0, b = 0;  // join ids, a < b
        bool trigger = false;
        std::vector<ContactPoint> contacts;  // as seen from a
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
    std::map<uint64_t, Pair> touching;
    uint64_t syncedFrame = ~uint64_t(0);
    uint64_t settingsLoad = ~uint64_t(0);
    uint64_t steps = 0;
    bool dirty = true;
    std::vector<const btCollisionObject*> queryObjects;  // reused by every query
    std::vector<ColliderEntry*> queryHits;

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

    void AddBodyToWorld(BodyEntry& b) {
        world->addRigidBody(b.body.get());
        // Bodies never sleep: contacts of resting bodies keep reporting and code may move
        // anything near them at any time.
        b.body->forceActivationState(DISABLE_DEACTIVATION);
        const RigidBody& r = *b.rb;
        if (!r.useGravity || r.isKinematic) {
            b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(btVector3(0, 0, 0));
        } else {
            b.body->setFlags(b.body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            b.body->setGravity(world->getGravity());
        }
        b.inWorld = true;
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
            world->removeRigidBody(b.body.get());
            b.inWorld = false;
        }
        const SceneObject& o = b.rb->object();
        const btTransform bodyPose = ObjectPose(o);
        auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
        for (size_t i = 0; i < b.children.size(); ++i) {
            ColliderEntry& c = *b.children[i];
            const btTransform local = bodyPose.inverseTimes(Pose(c.dims.position, c.dims.rotation));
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
            world->removeCollisionObject(e.object.get());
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
            }
            return;
        }
        e.dims.position = ws.position;
        e.dims.rotation = ws.rotation;
        if (e.inCompound) {
            if (owner->structureDirty) return;
            const btTransform local = ObjectPose(owner->rb->object()).inverseTimes(Pose(ws.position, ws.rotation));
            if (!SameTransform(local, e.pose)) {
                e.pose = local;
                if (owner->direct)
                    owner->structureDirty = true;  // no longer at the origin: needs the compound
                else
                    owner->compound->updateChildTransform(e.childIndex, local, true);
            }
            return;
        }
        if (o.layer != e.layer) {
            e.layer = o.layer;
            world->removeCollisionObject(e.object.get());
            world->addCollisionObject(e.object.get());
            e.object->forceActivationState(owner ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        }
        const btTransform pose = Pose(ws.position, ws.rotation);
        if (!SameTransform(pose, e.pose)) {
            e.pose = pose;
            e.object->setWorldTransform(pose);
            world->updateSingleAabb(e.object.get());
        }
    }

    void SyncBody(BodyEntry& b) {
        const SceneObject& o = b.rb->object();
        if (b.structureDirty) return RebuildBody(b);
        if (b.propsDirty) {
            world->removeRigidBody(b.body.get());
            ApplyBodyProps(b);
            b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
            AddBodyToWorld(b);
        }
        if (o.layer != b.layer) {
            b.layer = o.layer;
            world->removeRigidBody(b.body.get());
            AddBodyToWorld(b);
        }
        const Vec3 p = o.transform.Position();
        const Quat q = o.transform.Rotation();
        if (p == b.lastPos && q == b.lastRot) return;
        b.lastPos = p;
        b.lastRot = q;
        if (b.rb->isKinematic) {
            // Bullet derives the kinematic velocity from the previous pose.
            b.body->setWorldTransform(Pose(p, q));
        } else {
            // Code moved a dynamic body: it jumps there.
            b.body->setCenterOfMassTransform(Pose(p, q));
            b.body->setInterpolationWorldTransform(Pose(p, q));
        }
        world->updateSingleAabb(b.body.get());
    }

    void Sync() {
        RefreshSettings();
        for (size_t i = 0; i < colliders.size(); ++i) SyncCollider(*colliders[i]);
        for (auto& b : bodies) SyncBody(*b);
        syncedFrame = scene.time.frameCount;
        dirty = false;
    }

    void EnsureSynced() {
        if (dirty || syncedFrame != scene.time.frameCount) Sync();
    }

    // --- contacts -------------------------------------------------------------------------

    ColliderEntry* Resolve(const btCollisionObject* o, int index) const {
        if (o->getUserIndex() == physics_detail::kColliderObject) return static_cast<ColliderEntry*>(o->getUserPointer());
        auto* b = static_cast<BodyEntry*>(o->getUserPointer());
        if (index >= 0 && size_t(index) < b->children.size()) return b->children[size_t(index)];
        return b->children.size() == 1 ? b->children[0] : nullptr;
    }

    std::map<uint64_t, Pair> GatherTouching() const {
        std::map<uint64_t, Pair> out;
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
                Pair& p = out[PairKey(c0->id, c1->id)];
                p.a = std::min(c0->id, c1->id);
                p.b = std::max(c0->id, c1->id);
                p.trigger = trigger;
                if (!trigger && p.contacts.size() < kMaxContactsPerPair) {
                    // Bullet's normal points from body1 towards body0.
                    const bool aIsBody0 = c0->id == p.a;
                    const btVector3 nrm = aIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                    p.contacts.push_back({FromBt(pt.getPositionWorldOnB()), FromBt(nrm), pt.getDistance()});
                }
            }
        }
        return out;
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
    void DeliverSide(uint32_t selfId, uint32_t otherId, Phase phase, bool trigger, const std::vector<ContactPoint>& contacts,
                     bool flip) {
        ColliderEntry* selfEntry = ById(selfId);
        ColliderEntry* otherEntry = ById(otherId);
        if (!selfEntry || !otherEntry) return;
        SceneObject* receivers[2] = {&selfEntry->collider->object(), nullptr};
        if (selfEntry->owner && &selfEntry->owner->rb->object() != receivers[0])
            receivers[1] = &selfEntry->owner->rb->object();
        Collision collision;
        if (!trigger) {
            collision.collider = otherEntry->collider;
            collision.rigidbody = otherEntry->owner ? otherEntry->owner->rb : nullptr;
            collision.relativeVelocity = VelocityOf(*otherEntry) - VelocityOf(*selfEntry);
            collision.contacts = contacts;
            if (flip)
                for (auto& c : collision.contacts) c.normal = -c.normal;
        }
        for (SceneObject* target : receivers) {
            if (!target) continue;
            std::vector<Ref<Component>> list;
            list.reserve(target->Components().size());
            for (auto& c : target->Components()) list.emplace_back(c.get());
            for (auto& ref : list) {
                Component* comp = ref.Get();
                if (!comp || !comp->IsActiveAndEnabled()) continue;
                otherEntry = ById(otherId);
                if (!otherEntry) return;  // a hook took the other collider away
                Collider& other = *otherEntry->collider;
                if (trigger) {
                    if (phase == Phase::Enter) comp->OnTriggerEnter(other);
                    else if (phase == Phase::Stay) comp->OnTriggerStay(other);
                    else comp->OnTriggerExit(other);
                } else {
                    if (phase == Phase::Enter) comp->OnCollisionEnter(collision);
                    else if (phase == Phase::Stay) comp->OnCollisionStay(collision);
                    else comp->OnCollisionExit(collision);
                }
            }
        }
    }

    void Deliver(const Pair& p, Phase phase) {
        DeliverSide(p.a, p.b, phase, p.trigger, p.contacts, false);
        DeliverSide(p.b, p.a, phase, p.trigger, p.contacts, true);
    }

    void DispatchContacts() {
        std::map<uint64_t, Pair> next = GatherTouching();
        std::vector<Pair> ended;
        for (auto& [key, p] : touching)
            if (!next.count(key)) ended.push_back(std::move(p));
        std::vector<std::pair<uint64_t, bool>> now;  // key, new
        now.reserve(next.size());
        for (auto& [key, p] : next) now.emplace_back(key, !touching.count(key));
        touching = std::move(next);
        for (const Pair& p : ended) Deliver(p, Phase::Exit);
        for (auto [key, fresh] : now) {
            auto it = touching.find(key);
            if (it == touching.end()) continue;  // ended by a hook (a collider went away)
            const Pair p = it->second;
            if (fresh) {
                Deliver(p, Phase::Enter);
                if (!touching.count(key)) continue;
            }
            Deliver(p, Phase::Stay);
        }
    }

    void WriteBack() {
        for (auto& b : bodies) {
            if (!b->inWorld || b->rb->isKinematic) continue;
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
    struct Gather : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*>* found = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            found->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } gather;
    gather.found = &im.queryObjects;
    im.queryObjects.clear();
    const btVector3 r(radius, radius, radius);
    im.broadphase->aabbTest(ToBt(center) - r, ToBt(center) + r, gather);
    std::vector<ColliderEntry*>& hits = im.queryHits;
    hits.clear();
    auto consider = [&](ColliderEntry& e, const btTransform& pose) {
        if (!mask.Contains(e.collider->object().layer)) return;
        if (e.trigger && triggers == QueryTriggers::Ignore) return;
        if (SphereMeets(center, radius, e.dims, pose)) hits.push_back(&e);
    };
    for (const btCollisionObject* o : im.queryObjects) {
        if (o->getUserIndex() == physics_detail::kColliderObject) {
            auto* e = static_cast<ColliderEntry*>(o->getUserPointer());
            consider(*e, e->pose);
        } else {
            auto* b = static_cast<BodyEntry*>(o->getUserPointer());
            const btTransform& bodyPose = b->body->getWorldTransform();
            for (ColliderEntry* e : b->children) consider(*e, bodyPose * e->pose);
        }
    }
    std::sort(hits.begin(), hits.end(), [](const ColliderEntry* x, const ColliderEntry* y) { return x->id < y->id; });
    out.reserve(hits.size());
    for (ColliderEntry* e : hits) out.push_back(e->collider);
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
size_t PhysicsWorld::TouchingPairCount() const { return impl_->touching.size(); }
uint64_t PhysicsWorld::StepCount() const { return impl_->steps; }

bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    if (!a.entry_ || !b.entry_) return false;
    return impl_->touching.count(PairKey(a.entry_->id, b.entry_->id)) > 0;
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
    std::vector<Impl::Pair> ended;
    for (auto it = im.touching.begin(); it != im.touching.end();) {
        if (it->second.a == e->id || it->second.b == e->id) {
            ended.push_back(std::move(it->second));
            it = im.touching.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& p : ended) im.Deliver(p, Impl::Phase::Exit);
    if (c.entry_ != e) return;  // already gone through a hook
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
    if (e->inWorld) im.world->removeRigidBody(e->body.get());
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
                im.world->removeCollisionObject(c->object.get());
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
    b.entry_->body->setLinearVelocity(ToBt(v));
    b.entry_->body->setAngularVelocity(ToBt(w));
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
    b.entry_->body->applyCentralImpulse(ToBt(impulse));
}

Vec3 PhysicsWorld::BodyPosition(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body) return b.transform().Position();
    return FromBt(b.entry_->body->getWorldTransform().getOrigin());
}

}  // namespace outpost
