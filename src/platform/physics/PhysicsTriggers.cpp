// Trigger pairs decided by plain geometry instead of Bullet's general convex tests.
//
// A unit standing in a rally spot's box is a capsule (or a box) inside a tall box, both upright:
// Bullet would run GJK and EPA on the pair every step only to learn that they overlap, which in
// a large battle was most of its narrow phase. Upright boxes, upright capsules and spheres have
// exact overlap tests that cost a few multiplications; a trigger pair of such shapes is decided
// here and never gets a Bullet algorithm or contact manifold. Any other pair (a tilted shape, a
// compound body) goes through Bullet as before.

#include <cmath>

#include "platform/physics/PhysicsWorldImpl.h"

namespace outpost {

namespace {

// A shape as the exact tests read it, in world space.
struct Solid {
    enum Kind { Box, Capsule, Sphere } kind = Box;
    btVector3 centre{0, 0, 0};
    btVector3 axisX{1, 0, 0}, axisZ{0, 0, 1};  // a box's horizontal axes (unit length)
    btVector3 half{0, 0, 0};                   // a box's half extents
    float radius = 0;                          // capsule, sphere
    float halfHeight = 0;                      // capsule: half the distance between its caps' centres
    bool upright = true;                       // a box's or capsule's own y axis is the world's
};

// Within this much of the world's up, an axis counts as upright: over the tallest trigger box
// (16 m) the difference is far under a millimetre.
constexpr float kUprightTolerance = 1e-6f;

bool Upright(const btMatrix3x3& basis) {
    // The local y axis is the basis' second column.
    return std::abs(basis[1][1]) >= 1.0f - kUprightTolerance;
}

bool ReadSolid(const btCollisionShape& shape, const btTransform& pose, Solid& out) {
    const btMatrix3x3& m = pose.getBasis();
    out.centre = pose.getOrigin();
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            out.kind = Solid::Box;
            out.half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            out.axisX = m.getColumn(0);
            out.axisZ = m.getColumn(2);
            out.upright = Upright(m);
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            if (capsule.getUpAxis() != 1) return false;
            out.kind = Solid::Capsule;
            out.radius = capsule.getRadius();
            out.halfHeight = capsule.getHalfHeight();
            out.upright = Upright(m);
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            out.kind = Solid::Sphere;
            out.radius = static_cast<const btSphereShape&>(shape).getRadius();
            return true;
        default:
            return false;
    }
}

// The gap between [a - ha, a + ha] and [b - hb, b + hb], 0 when they overlap.
float Gap(float a, float ha, float b, float hb) { return std::max(0.0f, std::abs(a - b) - ha - hb); }

// Squared distance from a point, given in a box's frame, to the box; `dy` widens the point into
// an upright segment of half length dy (an upright capsule's axis).
float BoxDistance2(const Solid& box, const btVector3& p, float halfSegment) {
    const btVector3 d = p - box.centre;
    const float x = std::max(0.0f, std::abs(d.dot(box.axisX)) - box.half.x());
    const float z = std::max(0.0f, std::abs(d.dot(box.axisZ)) - box.half.z());
    const float y = Gap(d.y(), halfSegment, 0, box.half.y());
    return x * x + y * y + z * z;
}

// Do two upright boxes overlap? Their y spans, then the four horizontal separating axes.
bool BoxesMeet(const Solid& a, const Solid& b) {
    if (Gap(a.centre.y(), a.half.y(), b.centre.y(), b.half.y()) > 0) return false;
    const btVector3 d = b.centre - a.centre;
    auto flat = [](const btVector3& v) { return btVector3(v.x(), 0, v.z()); };
    const btVector3 axes[4] = {flat(a.axisX), flat(a.axisZ), flat(b.axisX), flat(b.axisZ)};
    for (const btVector3& axis : axes) {
        const float reachA = a.half.x() * std::abs(axis.dot(a.axisX)) + a.half.z() * std::abs(axis.dot(a.axisZ));
        const float reachB = b.half.x() * std::abs(axis.dot(b.axisX)) + b.half.z() * std::abs(axis.dot(b.axisZ));
        if (std::abs(flat(d).dot(axis)) > reachA + reachB) return false;
    }
    return true;
}

// Squared distance from point p to the upright segment of half length h round c.
float SegmentDistance2(const btVector3& c, float h, const btVector3& p) {
    btVector3 d = p - c;
    d.setY(Gap(d.y(), 0, 0, h));
    return d.length2();
}

}  // namespace

// Whether two shapes overlap, when both are shapes the exact tests know; unknown otherwise.
PhysicsWorld::Impl::TriggerTest PhysicsWorld::Impl::TestTriggerShapes(const btCollisionShape& s0,
                                                                      const btTransform& p0,
                                                                      const btCollisionShape& s1,
                                                                      const btTransform& p1) {
    Solid a, b;
    if (!ReadSolid(s0, p0, a) || !ReadSolid(s1, p1, b)) return TriggerTest::Unknown;
    if (!a.upright || !b.upright) return TriggerTest::Unknown;
    if (a.kind > b.kind) std::swap(a, b);  // Box < Capsule < Sphere
    auto result = [](bool meet) { return meet ? TriggerTest::Touching : TriggerTest::Apart; };
    switch (a.kind) {
        case Solid::Box:
            if (b.kind == Solid::Box) return result(BoxesMeet(a, b));
            if (b.kind == Solid::Capsule) return result(BoxDistance2(a, b.centre, b.halfHeight) <= b.radius * b.radius);
            return result(BoxDistance2(a, b.centre, 0) <= b.radius * b.radius);
        case Solid::Capsule: {
            const float r = a.radius + b.radius;
            if (b.kind == Solid::Capsule) {
                btVector3 d = b.centre - a.centre;
                d.setY(Gap(a.centre.y(), a.halfHeight, b.centre.y(), b.halfHeight));
                return result(d.length2() <= r * r);
            }
            return result(SegmentDistance2(a.centre, a.halfHeight, b.centre) <= r * r);
        }
        case Solid::Sphere: {
            const float r = a.radius + b.radius;
            return result((b.centre - a.centre).length2() <= r * r);
        }
    }
    return TriggerTest::Unknown;
}

// The collider a Bullet object stands for when it is one shape (its own object, or a body of a
// single collider), with that shape and its world pose.
bool PhysicsWorld::Impl::SingleCollider(const btCollisionObject* o, SingleShape& out) {
    if (o->getUserIndex() == physics_detail::kColliderObject) {
        out = {static_cast<ColliderEntry*>(o->getUserPointer()), o->getCollisionShape(), o->getWorldTransform()};
        return true;
    }
    auto* b = static_cast<BodyEntry*>(o->getUserPointer());
    if (b->children.size() != 1) return false;
    if (b->direct) {
        out = {b->children[0], o->getCollisionShape(), o->getWorldTransform()};
        return true;
    }
    // One collider away from the body's origin (a unit's capsule centred over its feet).
    const btCompoundShape& compound = *b->compound;
    if (compound.getNumChildShapes() != 1) return false;
    out = {b->children[0], compound.getChildShape(0), o->getWorldTransform() * compound.getChildTransform(0)};
    return true;
}

// Bullet's narrow phase calls this for every pair of boxes that overlap in its broadphase.
void PhysicsWorld::Impl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                      const btDispatcherInfo& info) {
    Impl& im = *static_cast<Dispatcher&>(dispatcher).impl;
    const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    SingleShape s0, s1;
    if (!SingleCollider(o0, s0) || !SingleCollider(o1, s1) || !(s0.entry->trigger || s1.entry->trigger))
        return btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    ColliderEntry& c0 = *s0.entry;
    ColliderEntry& c1 = *s1.entry;
    const bool active = dispatcher.needsCollision(o0, o1);
    if (!active) {
        // Both sides asleep: the pair keeps what it was, as Bullet's own manifolds do.
        if (pair.m_algorithm) return btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        if (im.FindTouching(PairKey(c0.id, c1.id))) im.AddTriggerHit(c0, c1);
        return;
    }
    const TriggerTest test = TestTriggerShapes(*s0.shape, s0.pose, *s1.shape, s1.pose);
    if (test == TriggerTest::Unknown) return btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    if (pair.m_algorithm) {
        // Decided by Bullet until now (a shape was tilted): its manifold goes.
        pair.m_algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
    }
    if (test == TriggerTest::Touching) im.AddTriggerHit(c0, c1);
}

void PhysicsWorld::Impl::AddTriggerHit(ColliderEntry& c0, ColliderEntry& c1) {
    Pair& p = triggerHits.emplace_back();
    const bool zeroFirst = c0.id < c1.id;
    p.key = PairKey(c0.id, c1.id);
    p.a = zeroFirst ? c0.id : c1.id;
    p.b = zeroFirst ? c1.id : c0.id;
    p.ea = zeroFirst ? &c0 : &c1;
    p.eb = zeroFirst ? &c1 : &c0;
    p.trigger = true;
}

}  // namespace outpost
