/*
 * Answers sphere overlaps, raycasts and sphere sweeps for PhysicsWorld. Overlaps use a grid of
 * bounding boxes kept in Impl, then an exact test against each candidate; rays and sweeps go
 * through Bullet with callbacks that filter by layer and trigger. A sweep starts with an overlap
 * at its origin and merges both results. Each query syncs the world before reading it. The result
 * buffers in Impl are shared, so one query must finish with them before another fills them.
 */
#include <algorithm>
#include <cmath>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"

namespace outpost {

namespace {

// Does a sphere meet a shape placed at `pose`?
bool SphereMeets(const Vec3& c, float r, const WorldShape& dims, const btTransform& pose) {
    // The pose only rotates and moves, so distances measured in the shape's frame equal world
    // distances.
    const Vec3 local = FromBt(pose.invXform(ToBt(c)));
    switch (dims.kind) {
        case ColliderShape::Box: {
            const Vec3 q = glm::clamp(local, -dims.halfExtents, dims.halfExtents);
            const Vec3 d = local - q;
            // Touching counts: half extent 1, centre at x = 1.5 and r = 0.5 give 0.25 <= 0.25.
            return glm::dot(d, d) <= r * r;
        }
        case ColliderShape::Sphere: {
            const float rr = r + dims.radius;
            return glm::dot(local, local) <= rr * rr;
        }
        case ColliderShape::Capsule: {
            // The nearest point of the capsule's axis reduces this to the sphere case. With
            // halfHeight 0.5, radius 0.5 and the centre at y = 2, the gap is 1.5, so r = 1 just
            // touches.
            const Vec3 d = local - Vec3(0, std::clamp(local.y, -dims.halfHeight, dims.halfHeight), 0);
            const float rr = r + dims.radius;
            return glm::dot(d, d) <= rr * rr;
        }
    }
    return false;
}

}  // namespace

// Rebuilds the grid only when queryStale is set. The records copy poses, dimensions and trigger
// flags and hold raw entry pointers, so a change to those or a removed collider must set the flag
// before the next overlap query.
void PhysicsWorld::Impl::EnsureQueryGrid() {
    if (!queryStale) return;
    queryStale = false;
    queryRecords.clear();
    queryBoxes.clear();
    for (auto& c : colliders) {
        ColliderEntry& e = *c;
        btTransform pose;
        // For a collider with its own Bullet object e.pose is already in world space; for a
        // compound part it is relative to the body and has to be multiplied by the body's pose.
        if (e.object) {
            pose = e.pose;
        } else if (e.inCompound && e.owner && e.owner->body) {
            const btTransform& bodyPose = e.owner->body->getWorldTransform();
            pose = e.owner->direct ? bodyPose : bodyPose * e.pose;
        } else {
            continue;  // not in the simulation yet
        }
        // Records and boxes grow together: the index the grid reports for a box also finds its
        // record.
        queryRecords.push_back({pose, e.dims, e.trigger, &e});
        queryBoxes.push_back(BoundsOf(e.dims, pose));
    }
    queryGrid.Build(queryBoxes);
}

physics_detail::QueryGrid::Box PhysicsWorld::Impl::BoundsOf(const WorldShape& d, const btTransform& pose) {
    const btMatrix3x3& m = pose.getBasis();
    Vec3 ext(0);
    switch (d.kind) {
        case ColliderShape::Box:
            // Row i of the absolute rotation gives the reach along world axis i. Half extents (2,
            // 1, 1) turned 90 degrees about z become (1, 2, 1).
            for (int i = 0; i < 3; ++i)
                ext[i] = std::abs(m[i][0]) * d.halfExtents.x + std::abs(m[i][1]) * d.halfExtents.y +
                         std::abs(m[i][2]) * d.halfExtents.z;
            break;
        case ColliderShape::Sphere:
            ext = Vec3(d.radius);
            break;
        case ColliderShape::Capsule:
            // Only the local y axis adds length, hence column 1; a capsule lying along x reaches
            // halfHeight + radius in x and just the radius in y.
            for (int i = 0; i < 3; ++i) ext[i] = std::abs(m[i][1]) * d.halfHeight + d.radius;
            break;
    }
    ext += Vec3(1e-4f);  // rounding must never drop a shape that just touches the sphere
    const Vec3 p = FromBt(pose.getOrigin());
    return {p - ext, p + ext};
}
// --- the queries of PhysicsWorld ---------------------------------------------------------------

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    OverlapSphere(center, radius, mask, triggers, out);
    return out;
}

// Fills the caller's vector, so a reused one keeps its capacity; it is emptied even when the
// radius is refused.
void PhysicsWorld::OverlapSphere(const Vec3& center, float radius, LayerMask mask, QueryTriggers triggers,
                                 std::vector<Collider*>& out) {
    out.clear();
    // Written as a negation so that NaN is refused too. Zero is allowed and finds the shapes
    // containing the point.
    if (!(radius >= 0)) return;
    Impl& im = *impl_;
    // Syncing comes first so that the grid is built from current poses.
    im.EnsureSynced();
    im.EnsureQueryGrid();
    const Vec3 reach(radius);
    const bool skipTriggers = triggers == QueryTriggers::Ignore;
    std::vector<uint32_t>& found = im.queryFound;
    found.clear();
    // The grid compares boxes only, so a hit near a box corner may still miss the shape;
    // SphereMeets decides. Nothing here removes repeats, so Visit has to report an index once.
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
    // The direction may have any length: (0, 0, 2) with maxDistance 10 still ends 10 units away.
    // On every false return `hit` is left as it was.
    const float len = glm::length(direction);
    if (len <= 0 || !(maxDistance > 0)) return false;
    const Vec3 dir = direction / len;
    const btVector3 from = ToBt(origin);
    // The cap keeps the end point finite when the caller passes an infinite distance.
    const btVector3 to = ToBt(origin + dir * std::min(maxDistance, 1e6f));
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& f, const btVector3& t) : ClosestRayResultCallback(f, t) {}
        Impl* impl = nullptr;
        LayerMask mask;
        QueryTriggers triggers = QueryTriggers::Collide;
        ColliderEntry* entry = nullptr;
        // Turns off Bullet's own group filter, leaving layers and triggers to addSingleResult.
        bool needsCollision(btBroadphaseProxy*) const override { return true; }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            // For a compound Bullet puts the child's index in m_triangleIndex; with -1 Resolve can
            // still name a body's sole collider.
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ColliderEntry* e = impl->Resolve(r.m_collisionObject, index);
            // Returning the fraction unchanged does not shorten the ray, so a filtered collider
            // hides nothing behind it.
            if (!e || !mask.Contains(e->collider->object().layer)) return m_closestHitFraction;
            if (e->trigger && triggers == QueryTriggers::Ignore) return m_closestHitFraction;
            // Bullet reports only hits nearer than the closest so far, so the last entry stored
            // belongs to the final hit.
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


void PhysicsWorld::SweepSphereAll(const Vec3& from, const Vec3& to, float radius, LayerMask mask,
                                  QueryTriggers triggers, std::vector<RaycastHit>& out) {
    out.clear();
    if (!(radius > 0)) return;
    // There is no sync call here because OverlapSphere below does it; it has to stay ahead of the
    // sweep.
    Impl& im = *impl_;
    const Vec3 path = to - from;
    const float length = glm::length(path);
    // Bullet's cast reports no shape the sphere is already inside: those come from the exact
    // overlap test, at the start.
    OverlapSphere(from, radius, mask, triggers, im.sweepStart);
    // Start overlaps have no surface hit, so they get the start point and a normal against the
    // motion: moving along +x gives (-1, 0, 0).
    const Vec3 back = length > 0 ? -path / length : Vec3(0);
    for (Collider* c : im.sweepStart) out.push_back({c, from, back, 0.0f});
    // Without movement the overlaps are the whole answer, already in join order and all at
    // distance 0, so the sorting below can be skipped.
    if (!(length > 0) || !std::isfinite(length)) return;

    struct Callback : btCollisionWorld::ConvexResultCallback {
        Impl* impl = nullptr;
        LayerMask mask;
        bool skipTriggers = false;
        float length = 0;
        std::vector<RaycastHit>* out = nullptr;
        bool Wanted(const ColliderEntry& e) const {
            return !(e.trigger && skipTriggers) && mask.Contains(e.owningObject->layer);
        }
        // An object with one collider can be rejected early. A body's parts may differ in layer
        // and trigger flag, so it passes if it has any, and each part is judged when hit.
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (o->getUserIndex() == physics_detail::kColliderObject)
                return Wanted(*static_cast<const ColliderEntry*>(o->getUserPointer()));
            return !static_cast<const BodyEntry*>(o->getUserPointer())->children.empty();
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
            const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ColliderEntry* e = impl->Resolve(r.m_hitCollisionObject, index);
            if (!e || !Wanted(*e)) return m_closestHitFraction;
            const btVector3 n = normalInWorldSpace
                                    ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // Bullet gives the cast's hit point in world space, whatever the field's name says.
            out->push_back({e->collider, FromBt(r.m_hitPointLocal), FromBt(n.fuzzyZero() ? n : n.normalized()),
                            r.m_hitFraction * length});
            // The closest fraction stays 1, so Bullet goes on to every shape along the path.
            return m_closestHitFraction;
        }
    } cb;
    cb.impl = &im;
    cb.mask = mask;
    cb.skipTriggers = triggers == QueryTriggers::Ignore;
    cb.length = length;
    cb.out = &out;
    btSphereShape sphere(radius);
    const btQuaternion still(0, 0, 0, 1);
    im.world->convexSweepTest(&sphere, btTransform(still, ToBt(from)), btTransform(still, ToBt(to)), cb);

    // Each collider once, at its first touch (a compound's parts and the start overlaps may
    // report it twice); then nearest first, ties in join order as every query lists them.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        // Puts a collider's hits side by side, nearest first, because unique drops only neighbours
        // and keeps the first. A at 3, B at 2 and A at 0 become A0, A3, B2, then A0, B2.
        return a.collider != b.collider ? a.collider->JoinOrder() < b.collider->JoinOrder() : a.distance < b.distance;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const RaycastHit& a, const RaycastHit& b) { return a.collider == b.collider; }),
              out.end());
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance != b.distance ? a.distance < b.distance
                                        : a.collider->JoinOrder() < b.collider->JoinOrder();
    });
}

}  // namespace outpost
