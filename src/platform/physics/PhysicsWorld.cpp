/*
 * Runs the scene's rigid-body world: it sets Bullet up, keeps the table of which layers meet,
 * advances the simulation and ties collider and body components to their entries. Each component
 * and its entry point at each other, so joining sets both links and leaving clears them before the
 * entry is freed. Changes made between steps mostly just raise dirty flags, and the sync at the
 * start of a step hands them to Bullet. The step then gathers trigger hits, copies results back to
 * the components and finally sends notifications, whose hooks may remove colliders again. The
 * setters and getters near the end work directly on the Bullet body while one exists.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <iostream>

#include <LinearMath/btAlignedAllocator.h>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/RigidBody.h"

namespace outpost {

// --- the inner world: set-up, layers and the step ---------------------------------------------

namespace {

// Bullet writes into what its allocator returns without looking: out of memory (a process
// under `ulimit -v`) it would crash in its own set-up. Its memory comes from here instead,
// which fails the way C++ does, with std::bad_alloc, and the app says so and exits.
void* AllocateOrThrow(size_t bytes) {
    // malloc may return null for zero bytes, so one byte is asked for instead; null then means
    // only that memory ran out.
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

void Release(void* p) { std::free(p); }

}  // namespace

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {
    // Bullet holds these two functions globally, so they are set before its first object here is
    // made. Memory taken from one allocator and released by another would corrupt the heap.
    btAlignedAllocSetCustom(&AllocateOrThrow, &Release);
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<Dispatcher>(config.get());
    // NearCallback gets only the dispatcher from Bullet, so this pointer is its way back to the
    // Impl.
    dispatcher->impl = this;
    dispatcher->setNearCallback(&Impl::NearCallback);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      config.get());
    world->setGravity(btVector3(0, -9.81f, 0));
    // Standing colliders keep their boxes; we refresh them when they move.
    world->setForceUpdateAllAabbs(false);
    filter.impl = this;
    world->getPairCache()->setOverlapFilterCallback(&filter);
    // One row of 32 bits per layer: bit b of row a says whether a and b meet. With all bits set,
    // every layer meets every other until settings say otherwise.
    std::fill(std::begin(matrix), std::end(matrix), 0xFFFFFFFFu);
}

PhysicsWorld::Impl::~Impl() {
    // The components may outlive this world, so their links are cleared before the entries are
    // freed. A null entry is also what makes later calls on them do nothing or fall back to the
    // component's own values.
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
    // Destroyed here, after its objects have left it and while the dispatcher, broadphase and
    // solver it was built on still exist.
    world.reset();
}

void PhysicsWorld::Impl::RefreshSettings() {
    // The settings are read once per scene load, so changes made through SetLayersCollide last
    // until the next load.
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
        // Names that are not known layers add no bit, so an empty list, or one of unknown names
        // only, leaves the layer meeting nothing.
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
        // If layer 3 lists only layer 5, allowed is 32: row 3 loses every bit but 5, and the other
        // rows lose bit 3. Layer 3 does not even meet itself unless it lists itself. Bits are only
        // ever cleared here, so the order of the entries does not matter.
        for (int other = 0; other < 32; ++other)
            if (!((allowed >> other) & 1u)) {
                matrix[layer] &= ~(1u << other);
                matrix[other] &= ~(1u << layer);
            }
    }
    RefilterAll();
}

// Pairs already found keep existing until re-added; a changed matrix re-adds everything.
void PhysicsWorld::Impl::RefilterAll() {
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

void PhysicsWorld::Impl::WriteBack() {
    sleepingBodies = 0;
    for (auto& b : bodies) {
        // Kinematic bodies are moved by code, so their transforms must not be overwritten from
        // Bullet.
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
        // Read back from the transform rather than from Bullet, so the stored pose is exactly what
        // the transform reports, whatever rounding its conversion brings.
        b->lastPos = tr.Position();
        b->lastRot = tr.Rotation();
        b->rb->velocity = FromBt(b->body->getLinearVelocity());
        b->rb->angularVelocity = FromBt(b->body->getAngularVelocity());
    }
}

void PhysicsWorld::Impl::Step(float dt) {
    Sync();
    // NearCallback appends to this list during stepSimulation, so the last step's hits must go
    // first.
    triggerHits.clear();
    // With zero substeps Bullet advances once by exactly dt, with no time accumulator and no
    // interpolated poses. The caller is therefore the one who keeps the step length fixed.
    world->stepSimulation(dt, 0, dt);
    ++steps;
    queryStale = true;
    WriteBack();
    // WriteBack skips kinematic bodies, so their linear velocity is fetched here; their angular
    // velocity field is left alone.
    for (auto& b : bodies)
        if (b->inWorld && b->rb->isKinematic) b->rb->velocity = FromBt(b->body->getLinearVelocity());
    // Comes last so that hooks see the poses and velocities this step produced.
    DispatchContacts();
}

// --- PhysicsWorld ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

bool PhysicsWorld::LayersCollide(int a, int b) const { return impl_->Collide(a, b); }

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
    // Applies a pending load first; otherwise the next refresh would reset the matrix and lose
    // this change.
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
    // Bullet stores gravity per body, and its world call passes a new value only to active ones.
    // Dynamic bodies that use gravity are therefore given it directly.
    for (auto& b : impl_->bodies)
        if (b->inWorld && b->rb->useGravity && !b->rb->isKinematic) b->body->setGravity(ToBt(g));
}


void PhysicsWorld::SyncTransforms() { impl_->Sync(); }

size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::BodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::TouchingPairCount() const {
    // Pairs marked gone can stay in the list while notifications go out, so they are not counted.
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

// Only records the collider and leaves the Bullet work to the next sync. Ids are handed out in
// rising order, so the id doubles as the join order. Adding a collider twice does nothing.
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
            // Copied, because a hook run by Deliver may change the touching list while these exits
            // are being sent.
            ended.push_back(p);
            p.gone = true;
        }
    if (!im.dispatching)
        im.touching.erase(std::remove_if(im.touching.begin(), im.touching.end(), [](const auto& p) { return p.gone; }),
                          im.touching.end());
    // A removal made inside a hook raises this counter, so a later mismatch shows that entries
    // named by the copied pairs may be gone.
    const uint64_t validAt = im.removals;
    for (const auto& p : ended) im.Deliver(p, Impl::Phase::Exit, validAt);
    // A hook may have removed this same collider, which freed the entry. Only the pointer value is
    // compared here; e must not be read before this check.
    if (c.entry_ != e) return;  // already gone through a hook
    ++im.removals;
    im.Detach(*e);
    im.colliderById.erase(e->id);
    c.world_ = nullptr;
    c.entry_ = nullptr;
    c.joinOrder_ = 0;
    auto& list = im.colliders;
    // Frees the entry, so the lookup by id and the component's links had to be cleared first.
    list.erase(std::find_if(list.begin(), list.end(), [e](auto& p) { return p.get() == e; }));
    im.dirty = true;
}

void PhysicsWorld::AddBody(RigidBody& b) {
    if (b.entry_) return;
    Impl& im = *impl_;
    auto e = std::make_unique<BodyEntry>();
    e->rb = &b;
    b.world_ = this;
    b.entry_ = e.get();
    im.bodyByObject[&b.object()] = e.get();
    ++im.bodyChanges;
    // Runs at once rather than at the next sync, with the component's links and the object lookup
    // already in place.
    im.RebuildBody(*e);
    im.bodies.push_back(std::move(e));
    im.dirty = true;
}

void PhysicsWorld::RemoveBody(RigidBody& b) {
    BodyEntry* e = b.entry_;
    if (!e) return;
    Impl& im = *impl_;
    // Saved because BodyVelocity and BodyAngularVelocity fall back to these fields once the entry
    // is gone.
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
    // The children had their owner cleared above, so this finds only colliders that name the body
    // as owner without being in its child list. Their Bullet object leaves the world before it is
    // destroyed.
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
    ++im.bodyChanges;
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
    // Replaces the velocity instead of adding to it. The component's own fields are not touched;
    // WriteBack refreshes them after the next step.
    body.setLinearVelocity(ToBt(v));
    body.setAngularVelocity(ToBt(w));
}

// Reads Bullet's current value, so an impulse applied since the last step already shows, which the
// component's field would miss.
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
    // Acts through the centre of mass, so it adds no spin: an impulse of 10 on a body of mass 2
    // changes its speed by 5. The body is woken first because Bullet does not move sleeping ones.
    b.entry_->body->applyCentralImpulse(ToBt(impulse));
}

bool PhysicsWorld::BodySleeping(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body || !b.entry_->inWorld) return false;
    // A body that is merely due to fall asleep still counts as awake.
    return b.entry_->body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::WakeBody(RigidBody& b) {
    if (b.entry_ && b.entry_->body && !b.isKinematic) b.entry_->body->activate(true);
}

Vec3 PhysicsWorld::BodyPosition(const RigidBody& b) const {
    if (!b.entry_ || !b.entry_->body) return b.transform().Position();
    // This is Bullet's pose, so a transform moved by code shows here only after a sync.
    return FromBt(b.entry_->body->getWorldTransform().getOrigin());
}

}  // namespace outpost
