/*
 * Checks that the world poses a Transform returns match those worked out anew from its chain of
 * parents after many kinds of change. The Fresh functions recompute matrix, rotation, scale and
 * position by recursion, and ExpectFresh compares them with the object's own reads. The table and
 * the random run read the values first, then change something and compare, since a stale value can
 * show up only where one had been kept. Further tests cover a child's world setters and reads made
 * by hooks within a frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <glm/gtx/string_cast.hpp>

#include "TestWorld.h"
#include "platform/core/SceneObject.h"

namespace outpost::testing {
namespace {

// World values worked out from the chain of parents with nothing kept, the way the cache
// must reproduce them bit for bit.
Mat4 FreshMatrix(const Transform& t) {
    // Groups from the root down, as (root * A) * B. Float products depend on the grouping, so
    // another one could differ in the last bits.
    return t.Parent() ? FreshMatrix(*t.Parent()) * t.LocalMatrix() : t.LocalMatrix();
}
Quat FreshRotation(const Transform& t) {
    return t.Parent() ? FreshRotation(*t.Parent()) * t.localRotation : t.localRotation;
}
// Multiplies component by component and ignores rotation, so it need not equal the scale extracted
// from the world matrix of a turned, unevenly scaled chain.
Vec3 FreshScale(const Transform& t) { return t.Parent() ? FreshScale(*t.Parent()) * t.localScale : t.localScale; }
Vec3 FreshPosition(const Transform& t) {
    return t.Parent() ? Vec3(FreshMatrix(*t.Parent()) * Vec4(t.localPosition, 1.0f)) : t.localPosition;
}

// Every world read of `o` equals the one computed afresh.
void ExpectFresh(const SceneObject& o, const std::string& what) {
    const Transform& t = o.transform;
    const Vec3 probe(0.25f, -1.5f, 3.0f);
    // Compares printed text: a zero and a minus zero then differ, though == would hold them equal,
    // and a mismatch shows readable numbers.
    EXPECT_EQ(glm::to_string(t.WorldMatrix()), glm::to_string(FreshMatrix(t))) << what << ": " << o.Path();
    EXPECT_EQ(glm::to_string(t.Position()), glm::to_string(FreshPosition(t))) << what << ": " << o.Path();
    EXPECT_EQ(glm::to_string(t.Rotation()), glm::to_string(FreshRotation(t))) << what << ": " << o.Path();
    EXPECT_EQ(glm::to_string(t.LossyScale()), glm::to_string(FreshScale(t))) << what << ": " << o.Path();
    EXPECT_EQ(glm::to_string(t.TransformPoint(probe)), glm::to_string(Vec3(FreshMatrix(t) * Vec4(probe, 1.0f))))
        << what << ": " << o.Path();
    EXPECT_EQ(glm::to_string(t.InverseTransformPoint(probe)),
              glm::to_string(Vec3(glm::inverse(FreshMatrix(t)) * Vec4(probe, 1.0f))))
        << what << ": " << o.Path();
}

// Reads every world value of every object, so that each has its cache filled.
void ReadAll(const std::vector<SceneObject*>& objects) {
    for (const SceneObject* o : objects) {
        (void)o->transform.WorldMatrix();
        (void)o->transform.Position();
        (void)o->transform.Rotation();
        (void)o->transform.LossyScale();
        (void)o->transform.InverseTransformPoint(Vec3(1, 2, 3));
    }
}

class TransformCache : public ::testing::Test {
protected:
    void SetUp() override { world = MakeWorld(); }
    Scene& scene() { return world->scene(); }
    // Root/A/B/.../leaf, `depth` objects below the root, each moved, turned and scaled a little.
    std::vector<SceneObject*> Chain(const std::string& name, int depth) {
        // Each new object hangs from the last one pushed, so out[0] is the root and out[i + 1] the
        // object made in step i. A depth of 8 gives nine objects, with the leaf at index 8.
        std::vector<SceneObject*> out{scene().CreateObject(name)};
        for (int i = 0; i < depth; ++i) {
            SceneObject* o = scene().CreateObject(name + std::to_string(i), out.back());
            // The local pose differs from level to level, so mixing up two levels shows. Step 2
            // puts out[3] at (2.5, 0.5, -1).
            o->transform.localPosition = Vec3(0.5f + i, 0.25f * i, -1.0f);
            o->transform.localRotation = QuatFromEuler(Vec3(5.0f * i, 30.0f + i, 2.0f));
            o->transform.localScale = Vec3(1.0f + 0.1f * i, 0.9f, 1.2f);
            out.push_back(o);
        }
        out[0]->transform.localPosition = Vec3(3, 0, 7);
        out[0]->transform.localRotation = QuatFromEuler(Vec3(0, 45, 0));
        return out;
    }
    std::unique_ptr<World> world;
};

TEST_F(TransformCache, WorldPosesFollowEveryKindOfChange) {
    struct Case {
        const char* what;
        std::function<void(std::vector<SceneObject*>&, std::vector<SceneObject*>&)> change;
    };
    // `a` and `b` are two chains of 8 below their roots, read before the change.
    const std::vector<Case> cases = {
        {"the parent's local position written", [](auto& a, auto&) { a[7]->transform.localPosition.x += 2.0f; }},
        {"the root turned, eight levels up",
         [](auto& a, auto&) { a[0]->transform.localRotation = QuatFromEuler(Vec3(10, 80, 0)); }},
        {"a middle object scaled", [](auto& a, auto&) { a[4]->transform.localScale = Vec3(2, 0.5f, 1); }},
        {"the root moved through its world setter", [](auto& a, auto&) { a[0]->transform.SetPosition(Vec3(-4, 1, 2)); }},
        {"a middle object turned through its world setter",
         [](auto& a, auto&) { a[3]->transform.SetRotation(QuatFromEuler(Vec3(0, -60, 15))); }},
        {"a middle object translated, then the root moved",
         [](auto& a, auto&) {
             a[5]->transform.Translate(Vec3(0, 3, 0));
             a[0]->transform.localPosition = Vec3(9, 9, 9);
         }},
        {"a child moved under a parent of the same history, local pose kept",
         [](auto& a, auto& b) { a[8]->transform.SetParent(&b[7]->transform, false); }},
        {"a middle object moved under the other chain, world pose kept",
         [](auto& a, auto& b) { a[4]->transform.SetParent(&b[2]->transform, true); }},
        {"a middle object taken to the root, local pose kept",
         [](auto& a, auto&) { a[4]->transform.SetParent(nullptr, false); }},
        {"a root put under a leaf of the other chain",
         [](auto& a, auto& b) { a[0]->transform.SetParent(&b[8]->transform, false); }},
        {"a middle object's parent destroyed after the object left it",
         [this](auto& a, auto& b) {
             a[5]->transform.SetParent(&b[1]->transform, false);
             scene().DestroyImmediate(a[4]);  // alone: its child had left it
             // The pointer now dangles, and the checks that follow walk the list, so the entry
             // must go. a.back() is still the old leaf.
             a.erase(a.begin() + 4);
         }},
        {"zero written as minus zero", [](auto& a, auto&) { a[2]->transform.localPosition.y = -0.0f; }},
        {"a local field written with the value it had", [](auto& a, auto&) {
             a[6]->transform.localPosition = Vec3(a[6]->transform.localPosition);
         }},
    };
    for (const Case& c : cases) {
        std::vector<SceneObject*> a = Chain(std::string("A_") + c.what, 8);
        std::vector<SceneObject*> b = Chain(std::string("B_") + c.what, 8);
        std::vector<SceneObject*> all = a;
        all.insert(all.end(), b.begin(), b.end());
        ReadAll(all);
        c.change(a, b);
        // Built again because a change may have erased an entry; the earlier list would still hold
        // the destroyed object.
        all = a;
        all.insert(all.end(), b.begin(), b.end());
        for (const SceneObject* o : all) ExpectFresh(*o, c.what);
        // A second change of the same kind after the cache was filled again.
        ReadAll(all);
        // Moves the leaf and turns the root of `a`, wherever the change has put them, to catch a
        // new parent link that is followed once and then missed.
        a.back()->transform.localPosition += Vec3(0.5f, 0, 0);
        all.front()->transform.localRotation = QuatFromEuler(Vec3(0, 12, 0)) * all.front()->transform.localRotation;
        for (const SceneObject* o : all) ExpectFresh(*o, std::string(c.what) + ", then moved again");
    }
}

// A world setter of a child reads its parent's inverse: the parent moved just before must not
// leave it the inverse of where it was.
TEST_F(TransformCache, WorldSetterOfAChildUsesWhereItsParentIsNow) {
    // chain[1] sits two levels above the child, so its move has to reach the child through
    // chain[2], which isn't written itself.
    std::vector<SceneObject*> chain = Chain("Rig", 3);
    SceneObject* child = chain.back();
    child->transform.SetPosition(Vec3(1, 2, 3));
    chain[1]->transform.localPosition += Vec3(10, 0, 0);
    chain[1]->transform.localRotation = QuatFromEuler(Vec3(0, 90, 0));
    // Same target as before: with an inverse kept from the first call, the child would get its old
    // local position and be carried off with chain[1].
    child->transform.SetPosition(Vec3(1, 2, 3));
    child->transform.SetRotation(QuatFromEuler(Vec3(0, 30, 0)));
    const Vec3 p = child->transform.Position();
    // The position goes through an inverse and back, hence the tolerance. Read after SetRotation,
    // it also shows that turning leaves the child in place.
    EXPECT_NEAR(p.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
    EXPECT_NEAR(QuatAngle(child->transform.Rotation(), QuatFromEuler(Vec3(0, 30, 0))), 0.0f, 0.05f);
    ExpectFresh(*child, "after its parent moved");
}

// A parent moved by a hook of the frame is seen by its child's hook later in the same frame.
class FollowParent : public Component {
public:
    Vec3 seen{0};
    void OnLateFrame() override { seen = transform().Position(); }
};
class MoveEachFrame : public Component {
public:
    void OnFrame() override { transform().localPosition += Vec3(1, 0, 0); }
};

TEST_F(TransformCache, AChildReadsWhereItsParentWentInTheSameFrame) {
    SceneObject* parent = scene().CreateObject("Carrier");
    parent->AddComponent<MoveEachFrame>();
    SceneObject* child = scene().CreateObject("Cargo", parent);
    child->transform.localPosition = Vec3(0, 1, 0);
    auto* follow = child->AddComponent<FollowParent>();
    scene().Activate(*parent);
    for (int frame = 1; frame <= 5; ++frame) {
        Step(scene(), 1);
        EXPECT_EQ(follow->seen, parent->transform.Position() + Vec3(0, 1, 0)) << "frame " << frame;
        // Small whole numbers are exact as floats, so equality works: the carrier starts at x = 0
        // and gains 1 per step, giving 3 in frame 3.
        EXPECT_EQ(follow->seen.x, float(frame)) << "frame " << frame;
    }
}

// Random changes of every kind over a small forest, each followed by reads of everything.
TEST_F(TransformCache, RandomChangesNeverLeaveAStaleWorldPose) {
    std::mt19937 rng(7);
    std::vector<Ref<SceneObject>> objects;
    for (int i = 0; i < 16; ++i) {
        // The first object has no parent to choose from, and i > 0 also keeps the modulo from
        // dividing by zero. Later ones get a parent about two times in three.
        SceneObject* parent = i > 0 && rng() % 3 ? objects[rng() % objects.size()].Get() : nullptr;
        objects.emplace_back(scene().CreateObject("O" + std::to_string(i), parent));
    }
    // Refs of destroyed objects give null and are passed over, so dead entries may stay in
    // `objects`. Null comes back when nothing is alive.
    auto pick = [&]() -> SceneObject* {
        std::vector<SceneObject*> live;
        for (auto& r : objects)
            if (r.Get()) live.push_back(r.Get());
        return live.empty() ? nullptr : live[rng() % live.size()];
    };
    // Gives -4 to 3.96 in steps of 0.04. The cast to int comes before the subtraction, since
    // unsigned numbers would wrap below zero.
    auto value = [&] { return float(int(rng() % 200) - 100) / 25.0f; };
    for (int round = 0; round < 400; ++round) {
        SceneObject* at = pick();
        if (!at) break;
        Transform& t = at->transform;
        switch (rng() % 8) {
            case 0: t.localPosition = Vec3(value(), value(), value()); break;
            case 1: t.localRotation = QuatFromEuler(Vec3(value() * 20, value() * 40, value() * 10)); break;
            // These factors stay between 0.5 and 1.5, never zero, because ExpectFresh inverts the
            // matrix.
            case 2: t.localScale = Vec3(1.0f + value() / 8.0f, 1.0f, 0.5f + std::abs(value()) / 4.0f); break;
            case 3: t.SetPosition(Vec3(value(), value(), value())); break;
            case 4: t.SetRotation(QuatFromEuler(Vec3(0, value() * 40, 0))); break;
            case 5: {
                // This may be `at` itself or one of its descendants, so the round relies on
                // SetParent forming no loop, on which FreshMatrix would never end.
                SceneObject* to = pick();
                t.SetParent(to && rng() % 4 ? &to->transform : nullptr, rng() % 2);
                break;
            }
            case 6:
                if (rng() % 4 == 0) {
                    // Leaves `at` and `t` dangling, so nothing later in the round may use them.
                    // The replacement picks its parent after the destruction, from what is still
                    // alive, and keeps the forest from dying out.
                    scene().DestroyImmediate(at);
                    objects.emplace_back(scene().CreateObject("N" + std::to_string(round), pick()));
                }
                break;
            case 7: t.LookAt(Vec3(value(), 0, value())); break;
        }
        for (auto& r : objects)
            if (SceneObject* o = r.Get()) ExpectFresh(*o, "round " + std::to_string(round));
        // Stops after the first bad round, so the report isn't buried under follow-on failures.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace outpost::testing
