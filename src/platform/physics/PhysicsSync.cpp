#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/RigidBody.h"

namespace outpost {

namespace {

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

}  // namespace

BodyEntry* PhysicsWorld::Impl::FindOwner(const SceneObject& o) const {
    for (const SceneObject* at = &o; at; at = at->Parent()) {
        auto it = bodyByObject.find(at);
        if (it != bodyByObject.end()) return it->second;
    }
    return nullptr;
}

BodyEntry* PhysicsWorld::Impl::OwnerOf(ColliderEntry& e) const {
    if (e.foundAtReparent != scene.ReparentCount() || e.foundAtBodies != bodyChanges) {
        e.foundOwner = FindOwner(*e.owningObject);
        e.foundAtReparent = scene.ReparentCount();
        e.foundAtBodies = bodyChanges;
    }
    return e.foundOwner;
}

btTransform PhysicsWorld::Impl::ObjectPose(const SceneObject& o) {
    return Pose(o.transform.Position(), o.transform.Rotation());
}

// Where a solid collider sits in its body. A collider on the body's own object sits at its
// centre and is not turned, wherever the body goes (scaled by the object's own scale when it
// has no parent to skew it): computing that through the world pose would leave rounding noise
// that changes as the body moves, push a new child pose to Bullet every step, and cost a body
// centred on its origin its plain (non-compound) shape.
btTransform PhysicsWorld::Impl::LocalPose(const Collider& c, const BodyEntry& owner, const btTransform& bodyPose,
                                          const WorldShape& ws) {
    if (&c.object() == &owner.rb->object()) {
        if (c.center == Vec3(0)) return btTransform::getIdentity();
        if (!c.object().Parent())
            return btTransform(btQuaternion::getIdentity(), ToBt(c.center * c.transform().localScale));
    }
    return bodyPose.inverseTimes(Pose(ws.position, ws.rotation));
}

void PhysicsWorld::Impl::AddBodyToWorld(BodyEntry& b) {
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

// Bullet wakes a sleeping body only through an awake body touching it. What code does
// (moving, removing or adding colliders and bodies, switching layers) wakes the sleeping
// bodies near the place it happens, so nothing is left hanging in the air or misses a
// new contact.
void PhysicsWorld::Impl::WakeAround(const btVector3& lo, const btVector3& hi) {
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

void PhysicsWorld::Impl::WakeAround(const btCollisionObject& o) {
    if (const btBroadphaseProxy* p = o.getBroadphaseHandle()) WakeAround(p->m_aabbMin, p->m_aabbMax);
}

void PhysicsWorld::Impl::WakeAll() {
    for (auto& b : bodies)
        if (b->inWorld && !b->rb->isKinematic) b->body->activate(true);
}

void PhysicsWorld::Impl::RemoveObject(btCollisionObject& o) {
    WakeAround(o);
    world->removeCollisionObject(&o);
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodyEntry& b) {
    WakeAround(*b.body);
    world->removeRigidBody(b.body.get());
}

void PhysicsWorld::Impl::ApplyBodyProps(BodyEntry& b) {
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

void PhysicsWorld::Impl::RebuildBody(BodyEntry& b) {
    pushed = true;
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

void PhysicsWorld::Impl::Detach(ColliderEntry& e) {
    pushed = true;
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

void PhysicsWorld::Impl::SyncCollider(ColliderEntry& e) {
    Collider& c = *e.collider;
    const SceneObject& o = c.object();
    BodyEntry* owner = OwnerOf(e);
    const bool trigger = c.isTrigger;
    // A solid collider on its body's own object at the root (a unit's body) sits at a fixed
    // place in the body wherever the body goes: while its centre and its object's scale hold,
    // only its sizes are read. Its world pose is the body's, pushed by SyncBody.
    if (!e.needsRebuild && e.inCompound && owner == e.owner && !trigger && &o == &owner->rb->object() &&
        !o.Parent() && std::memcmp(&c.center, &e.shapeCenter, sizeof(Vec3)) == 0 &&
        std::memcmp(&o.transform.localScale, &e.shapeLocalScale, sizeof(Vec3)) == 0) {
        WorldShape ws = e.dims;
        c.FillShape(ws, e.shapeScale);
        if (SameDims(ws, e.dims)) return;
    }
    // Most colliders stand still: their pose is worked out again only when their object's
    // world pose or their centre changed; the sizes are read every time.
    const uint64_t stamp = o.transform.WorldStamp();
    const bool samePose = !e.needsRebuild && stamp == e.shapeStamp &&
                          std::memcmp(&c.center, &e.shapeCenter, sizeof(Vec3)) == 0;
    WorldShape ws;
    if (samePose) {
        ws = e.dims;
        c.FillShape(ws, e.shapeScale);
    } else {
        ws = c.ComputeWorldShape();
        e.shapeStamp = stamp;
        e.shapeCenter = c.center;
        e.shapeScale = glm::abs(c.transform().LossyScale());
        e.shapeLocalScale = o.transform.localScale;
    }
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
            pushed = true;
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
    if (samePose) return;  // Bullet has this pose already
    const btTransform pose = Pose(ws.position, ws.rotation);
    if (!SameTransform(pose, e.pose)) {
        pushed = true;
        e.pose = pose;
        // A standing collider moved by code wakes what rested on or in it and what it
        // meets now; parts of bodies are awake and meet sleeping bodies anyway.
        if (!owner) WakeAround(*e.object);
        e.object->setWorldTransform(pose);
        world->updateSingleAabb(e.object.get());
        if (!owner) WakeAround(*e.object);
    }
}

void PhysicsWorld::Impl::SyncBody(BodyEntry& b) {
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
    pushed = true;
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

void PhysicsWorld::Impl::Sync() {
    RefreshSettings();
    pushed = false;
    for (size_t i = 0; i < colliders.size(); ++i) SyncCollider(*colliders[i]);
    for (auto& b : bodies) SyncBody(*b);
    syncedFrame = scene.time.frameCount;
    // The queries' copy of the poses holds while Bullet was given nothing new; a collider or
    // body added, removed or changed (dirty) always takes a new copy.
    if (pushed || dirty) queryStale = true;
    dirty = false;
}

void PhysicsWorld::Impl::EnsureSynced() {
    if (dirty || syncedFrame != scene.time.frameCount) Sync();
}
}  // namespace outpost
