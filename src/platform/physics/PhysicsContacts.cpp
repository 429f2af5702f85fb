#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/RigidBody.h"

namespace outpost {

BodyEntry* PhysicsWorld::Impl::OwnerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == physics_detail::kBodyObject) return static_cast<BodyEntry*>(o->getUserPointer());
    return static_cast<ColliderEntry*>(o->getUserPointer())->owner;
}

int PhysicsWorld::Impl::LayerOf(const btCollisionObject* o) {
    if (o->getUserIndex() == physics_detail::kBodyObject) return static_cast<BodyEntry*>(o->getUserPointer())->layer;
    return static_cast<ColliderEntry*>(o->getUserPointer())->layer;
}

// A pair reports (and solids push each other) when at least one side moves with a rigid
// body, kinematic or not, the two are not parts of one body, and their layers meet.
bool PhysicsWorld::Impl::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    BodyEntry* ba = OwnerOf(a);
    BodyEntry* bb = OwnerOf(b);
    if (!ba && !bb) return false;
    if (ba == bb) return false;
    if (a->getUserIndex() == physics_detail::kBodyObject && ba->children.empty()) return false;
    if (b->getUserIndex() == physics_detail::kBodyObject && bb->children.empty()) return false;
    return Collide(LayerOf(a), LayerOf(b));
}

ColliderEntry* PhysicsWorld::Impl::Resolve(const btCollisionObject* o, int index) const {
    if (o->getUserIndex() == physics_detail::kColliderObject) return static_cast<ColliderEntry*>(o->getUserPointer());
    auto* b = static_cast<BodyEntry*>(o->getUserPointer());
    if (index >= 0 && size_t(index) < b->children.size()) return b->children[size_t(index)];
    return b->children.size() == 1 ? b->children[0] : nullptr;
}

// Fills `gathered` with this step's touching pairs, ascending key, contact points in
// Bullet's order (at most kMaxContactsPerPair).
void PhysicsWorld::Impl::GatherTouching() {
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
    gathered.insert(gathered.end(), triggerHits.begin(), triggerHits.end());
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

ColliderEntry* PhysicsWorld::Impl::ById(uint32_t id) const {
    auto it = colliderById.find(id);
    return it == colliderById.end() ? nullptr : it->second;
}

Vec3 PhysicsWorld::Impl::VelocityOf(const ColliderEntry& e) const {
    if (!e.owner || !e.owner->body) return Vec3(0);
    return FromBt(e.owner->body->getLinearVelocity());
}

// Calls the hooks of `self`'s object and of its body's object, telling them of `other`.
// The entry pointers hold while no collider was removed since `validAt`; after that the
// ids are looked up again (a hook may have taken either collider away).
void PhysicsWorld::Impl::DeliverSide(uint32_t selfId, ColliderEntry* selfPtr, uint32_t otherId,
                                     ColliderEntry* otherPtr, Phase phase, const Pair& p, bool flip,
                                     uint64_t validAt) {
    auto live = [&](uint32_t id, ColliderEntry* ptr) { return removals == validAt ? ptr : ById(id); };
    ColliderEntry* selfEntry = live(selfId, selfPtr);
    ColliderEntry* otherEntry = live(otherId, otherPtr);
    if (!selfEntry || !otherEntry) return;
    // Only components whose class has this hook hear it; most objects in contact (a unit in a
    // rally spot) have none that listens to a stay.
    static constexpr uint8_t kTriggerBits[3] = {Component::kTriggerEnterHook, Component::kTriggerStayHook,
                                                Component::kTriggerExitHook};
    static constexpr uint8_t kCollisionBits[3] = {Component::kCollisionEnterHook, Component::kCollisionStayHook,
                                                  Component::kCollisionExitHook};
    const uint8_t hook = (p.trigger ? kTriggerBits : kCollisionBits)[int(phase)];
    SceneObject* selfObject = &selfEntry->collider->object();
    SceneObject* bodyObject = selfEntry->owner ? &selfEntry->owner->rb->object() : nullptr;
    if (bodyObject == selfObject) bodyObject = nullptr;
    auto listens = [hook](const SceneObject* o) {
        if (!o) return false;
        for (auto& c : o->Components())
            if (c->UsesContactHook(hook)) return true;
        return false;
    };
    if (!listens(selfObject) && !listens(bodyObject)) return;
    // Held as Refs: a hook of the first may take the second away.
    Ref<SceneObject> receivers[2] = {selfObject, bodyObject};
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
        for (auto& c : target->Components())
            if (c->UsesContactHook(hook)) list.emplace_back(c.get());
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

void PhysicsWorld::Impl::Deliver(const Pair& p, Phase phase, uint64_t validAt) {
    DeliverSide(p.a, p.ea, p.b, p.eb, phase, p, false, validAt);
    DeliverSide(p.b, p.eb, p.a, p.ea, phase, p, true, validAt);
}

void PhysicsWorld::Impl::DispatchContacts() {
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

const PhysicsWorld::Impl::Pair* PhysicsWorld::Impl::FindTouching(uint64_t key) const {
    auto it = std::lower_bound(touching.begin(), touching.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != touching.end() && it->key == key && !it->gone ? &*it : nullptr;
}
}  // namespace outpost
