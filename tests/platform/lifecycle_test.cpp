/*
 * Loads small scenes whose probe components write their hook calls to a log, then compares the log
 * and the lookups with the exact order expected. Each test gets its own world from the fixture; it
 * changes the hierarchy, takes the log with Take, and steps frames where starts, queued destroys
 * or a requested reload need one. Besides hook order, the tests pin down when references turn
 * null, how scene-wide lookups follow changes of the hierarchy, and how a class's overridden hooks
 * are worked out. Most expectations are lists in hierarchy order, a parent before its children, so
 * a change to kScene shifts many of them at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "Probe.h"
#include "TestWorld.h"

namespace outpost::testing {
namespace {

using Log = std::vector<std::string>;

class Lifecycle : public ::testing::Test {
protected:
    // The probe types are registered before a test loads anything, because the scene text names
    // its components by type.
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
    }
    Scene& scene() { return world->scene(); }
    // A reference into the world's own state, so clearing it here clears what the probes go on
    // writing to.
    Log& log() { return world->AppState<ProbeLog>().entries; }
    // Copies the entries out and then empties the log, so the next expectation sees just the hooks
    // that ran since the last call. A test that skips it after loading finds the load's entries
    // mixed into its own.
    Log Take() {
        Log out = log();
        log().clear();
        return out;
    }
    std::unique_ptr<World> world;
};

// Six probes in three states: A, D and E are live; B is off, which also holds back its child C
// although C's own flag is on; E2 is disabled on an active object. The tests count on this mix and
// on the order in the text.
constexpr const char* kScene = R"({ "objects": [
  { "name": "A", "components": [ { "type": "Probe", "tag": "A" } ] },
  { "name": "B", "active": false, "components": [ { "type": "Probe", "tag": "B" } ],
    "children": [ { "name": "C", "components": [ { "type": "Probe", "tag": "C" } ] } ] },
  { "name": "D", "components": [ { "type": "Probe", "tag": "D" } ],
    "children": [ { "name": "E", "components": [ { "type": "Probe", "tag": "E" },
                                                   { "type": "Probe", "tag": "E2", "enabled": false } ] } ] }
]})";

// Every create and enable precedes the first start, so a start hook may rely on the others being
// awake. E2 is created but neither enabled nor started, and B and C log nothing at all.
TEST_F(Lifecycle, LoadRunsCreationAndEnableOfAllBeforeAnyStart) {
    scene().LoadFromString(kScene);
    EXPECT_EQ(Take(), (Log{"A:create", "A:enable", "D:create", "D:enable", "E:create", "E:enable",
                           "E2:create", "A:start", "D:start", "E:start"}));
    // The empty log after a step shows that the starts belonged to the load and were not left for
    // the first frame, nor run twice.
    Step(scene(), 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Lifecycle, LaterActivationEnablesAtOnceAndStartsBeforeTheFirstFrame) {
    scene().LoadFromString(kScene);
    Take();
    // Waking B wakes C with it. Creation and enabling happen inside the call, while the starts
    // wait for the next frame.
    scene().Find("B")->SetActive(true);
    EXPECT_EQ(Take(), (Log{"B:create", "B:enable", "C:create", "C:enable"}));
    auto* c = scene().Find("B/C")->GetComponent<Probe>();
    // Frame entries are written just for probes with this flag, hence C:frame without a B:frame
    // below.
    c->recordFrames = true;
    Step(scene(), 1);
    EXPECT_EQ(Take(), (Log{"B:start", "C:start", "C:frame"}));

    // A disabled component starts only once enabled, and its creation hook does not run twice.
    auto comps = scene().Find("D/E")->GetComponents<Probe>();
    // Index 1 is E2, the second probe in E's component list. It was created during the load, so
    // enabling it logs no second create.
    comps[1]->SetEnabled(true);
    EXPECT_EQ(Take(), (Log{"E2:enable"}));
    Step(scene(), 1);
    EXPECT_EQ(Take(), (Log{"E2:start", "C:frame"}));
}

TEST_F(Lifecycle, DeactivationAndDestructionRunTheirHooksDestroyAtTheEndOfTheFrame) {
    scene().LoadFromString(kScene);
    Take();
    // E goes down with its parent. E2 was disabled already and so has nothing to report.
    scene().Find("D")->SetActive(false);
    EXPECT_EQ(Take(), (Log{"D:disable", "E:disable"}));
    scene().Find("D")->SetActive(true);
    EXPECT_EQ(Take(), (Log{"D:enable", "E:enable"}));  // no second creation nor start

    SceneObject* a = scene().Find("A");
    Ref<SceneObject> ref(a);
    // Destroying merely queues the object: the reference still holds and no hook has run until the
    // step, which logs disable before destroy.
    scene().Destroy(a);
    EXPECT_TRUE(ref);  // still there for the rest of the frame
    EXPECT_TRUE(Take().empty());
    Step(scene(), 1);
    EXPECT_EQ(Take(), (Log{"A:disable", "A:destroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(scene().Find("A"), nullptr);
}

// Wakes up and leaves its parent, as flying pieces do.
class Leaver : public Component {
public:
    // Runs while the group is waking its children, so the list being walked shrinks under the
    // walk. Stepping by index would lose siblings: once Piece0 leaves index 0, index 1 holds
    // Piece2 and Piece1 is passed over.
    void OnEnable() override { transform().SetParent(nullptr, true); }
};

TEST_F(Lifecycle, ChildrenThatLeaveTheirParentWhileWakingDoNotHideTheirSiblings) {
    SceneObject* group = scene().CreateObject("Group");
    // Switched off before the pieces are added, so that their enable hooks run together inside the
    // later SetActive(true) and not one at a time as they are made.
    group->SetActive(false);
    for (int i = 0; i < 4; ++i)
        scene().CreateObject("Piece" + std::to_string(i), group)->AddComponent<Leaver>();
    scene().Activate(*group);
    group->SetActive(true);
    // An empty group shows that all four hooks ran and detached their pieces; the loop then checks
    // that leaving did not cost a piece its active state.
    EXPECT_EQ(group->Children().size(), 0u);
    for (int i = 0; i < 4; ++i) {
        SceneObject* piece = scene().Find("Piece" + std::to_string(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_TRUE(piece->ActiveInHierarchy()) << i;
    }
}

// Looks for the first Probe of the scene in its enable hook, as deposits look for the hero.
class Seeker : public Component {
public:
    // Stays empty if the lookup finds nothing, which tells a failed search from one that found the
    // wrong probe.
    std::string found;
    void OnEnable() override {
        if (Probe* p = scene().FindFirst<Probe>()) found = p->tag;
    }
    static void Reflect(Reflection<Seeker>&) {}
};

// Seeker stands first, so its enable hook runs before Hero's turn comes; Hero must be findable by
// then. The inactive X stands ahead of Hero, so a lookup that ignored activity would return
// "hidden".
TEST_F(Lifecycle, LookupsDuringTheLoadFindObjectsLaterInTheFileButNotInactiveOnes) {
    world->types.Register<Seeker>("Seeker");
    scene().LoadFromString(R"({ "objects": [
      { "name": "Seeker", "components": [ { "type": "Seeker" } ] },
      { "name": "Off", "active": false, "children": [ { "name": "X", "components": [ { "type": "Probe", "tag": "hidden" } ] } ] },
      { "name": "Hero", "components": [ { "type": "Probe", "tag": "hero" } ] } ] })");
    EXPECT_EQ(scene().Find("Seeker")->GetComponent<Seeker>()->found, "hero");
}

TEST_F(Lifecycle, RefsToDestroyedObjectsAndComponentsReadNull) {
    scene().LoadFromString(kScene);
    Ref<SceneObject> d(scene().Find("D"));
    Ref<SceneObject> e(scene().Find("D/E"));
    // Destroying D takes its child E and E's component along, so three kinds of reference are
    // watched: to the object itself, to its child and to a component of that child.
    Ref<Probe> probe(e->GetComponent<Probe>());
    // The copy of probe must turn null like the one it was made from, while the reference to A's
    // probe is the control that must survive.
    std::vector<Ref<Probe>> list{probe, Ref<Probe>(scene().Find("A")->GetComponent<Probe>())};
    scene().Destroy(d.Get());
    Step(scene(), 1);
    EXPECT_FALSE(d);
    EXPECT_FALSE(e);
    EXPECT_EQ(probe.Get(), nullptr);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_NE(list[1], nullptr);
}

TEST_F(Lifecycle, FindFirstSkipsInactiveAndLookupsWalkTheHierarchy) {
    scene().LoadFromString(kScene);
    EXPECT_EQ(scene().FindFirst<Probe>()->tag, "A");
    scene().Find("A")->SetActive(false);
    // With A off the next in order would be B and C, but both are inactive, so the answer is D.
    EXPECT_EQ(scene().FindFirst<Probe>()->tag, "D");
    SceneObject* e = scene().Find("D/E");
    // The search upwards begins at the object itself: E finds its own probe before D's.
    EXPECT_EQ(e->GetComponentInParent<Probe>()->tag, "E");
    EXPECT_EQ(e->Parent()->GetComponentInParent<Probe>()->tag, "D");
    EXPECT_EQ(scene().Find("B")->GetComponentInChildren<Probe>(), nullptr);       // inactive
    EXPECT_EQ(scene().Find("B")->GetComponentInChildren<Probe>(true)->tag, "B");  // asked for
    // Passing true brings in the inactive B and C, which makes six together with A, D, E and E2.
    EXPECT_EQ(scene().FindAll<Probe>(true).size(), 6u);
}

// Scene-wide lookups keep each type's list between calls; every change of the hierarchy
// must show in the next lookup, in hierarchy order.
TEST_F(Lifecycle, SceneWideLookupsFollowEveryChangeOfTheHierarchy) {
    // Joins the tags with a space after each, the last included, which is why the expected strings
    // end in one. E2 appears although it is disabled: this lookup leaves out inactive objects, not
    // disabled components.
    auto tags = [&] {
        std::string out;
        for (Probe* p : scene().FindAll<Probe>()) out += p->tag + " ";
        return out;
    };
    scene().LoadFromString(kScene);
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* expected;
    };
    // The rows build on one another, so their order matters. Re-parenting A, for instance, gives
    // "B C D A " because B was switched on and E switched off in the rows before, and A now comes
    // last under D.
    const std::vector<Change> changes{
        {"as loaded", [] {}, "A D E E2 "},
        {"object deactivated", [&] { scene().Find("D/E")->SetActive(false); }, "A D "},
        {"object activated", [&] { scene().Find("B")->SetActive(true); }, "A B C D "},
        {"re-parented", [&] { scene().Find("A")->transform.SetParent(&scene().Find("D")->transform); },
         "B C D A "},
        {"component added", [&] { scene().Find("B/C")->AddComponent<Probe>()->tag = "C2"; }, "B C C2 D A "},
        {"object created",
         [&] {
             SceneObject* f = scene().CreateObject("F", scene().Find("B"));
             f->AddComponent<Probe>()->tag = "F";
             // F is B's second child, so its probe lands after both probes of C and before D.
             scene().Activate(*f);
         },
         "B C C2 F D A "},
        {"component destroyed",
         [&] {
             // GetComponent returns the first probe, tagged C, so C2 stays. The step carries out
             // the queued destroy before the lookup.
             scene().Destroy(scene().Find("B/C")->GetComponent<Probe>());
             Step(scene(), 1);
         },
         "B C2 F D A "},
        {"object destroyed",
         [&] {
             scene().Destroy(scene().Find("B"));
             Step(scene(), 1);
         },
         "D A "},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_EQ(tags(), c.expected) << c.what;
        // The first match must agree with the head of the full list: "B C D A " is cut after its
        // first space, leaving "B ".
        EXPECT_EQ(scene().FindFirst<Probe>()->tag + " ",
                  std::string(c.expected).substr(0, std::string(c.expected).find(' ') + 1))
            << c.what;
    }
}

// New objects that come last in the hierarchy take the next place without the others being
// numbered again; objects made anywhere else must still land in their place. Each change is
// looked up before the next, so every creation meets numbers that are up to date.
TEST_F(Lifecycle, ObjectsCreatedBetweenLookupsTakeTheirPlaceInHierarchyOrder) {
    auto tags = [&] {
        std::string out;
        for (Probe* p : scene().FindAll<Probe>()) out += p->tag + " ";
        return out;
    };
    // Uses the name as the tag, so the expected strings read as object names. A null path makes a
    // root.
    auto make = [&](const char* name, const char* parentPath) {
        SceneObject* o = scene().CreateObject(name, parentPath ? scene().Find(parentPath) : nullptr);
        o->AddComponent<Probe>()->tag = name;
        scene().Activate(*o);
    };
    scene().LoadFromString(kScene);
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* expected;
    };
    const std::vector<Change> changes{
        {"root after the last", [&] { make("F", nullptr); }, "A D E E2 F "},
        {"child of the last root", [&] { make("G", "F"); }, "A D E E2 F G "},
        {"grandchild at the very end", [&] { make("H", "F/G"); }, "A D E E2 F G H "},
        {"child of a root that is not the last", [&] { make("I", "A"); }, "A I D E E2 F G H "},
        {"child of a parent whose last child has children", [&] { make("J", "F"); }, "A I D E E2 F G H J "},
        {"child of an earlier child", [&] { make("K", "F/G"); }, "A I D E E2 F G H K J "},
        {"root after the last was destroyed",
         [&] {
             // Takes G, H, K and J along. The step completes the removal before L is made, so L
             // must take its place from what is left.
             scene().Destroy(scene().Find("F"));
             Step(scene(), 1);
             make("L", nullptr);
         },
         "A I D E E2 L "},
        {"under a re-parented root",
         [&] {
             scene().Find("L")->transform.SetParent(&scene().Find("A")->transform);
             make("M", "D");
         },
         "A I L D E E2 M "},
        {"root after a re-parenting", [&] { make("N", nullptr); }, "A I L D E E2 M N "},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_EQ(tags(), c.expected) << c.what;
    }
}

// Layered game classes: a base that leaves the per-frame hooks alone, and a class on it whose
// overrides call their base's version first.
class QuietBase : public Component {};
// QuietBase overrides nothing, so each base call below ends in Component's own version of the
// hook. The keys of the counters are the parameter strings of HookDetection.
class Layered : public QuietBase {
public:
    std::map<std::string, int> calls;
    void OnFrame() override {
        QuietBase::OnFrame();
        ++calls["frame"];
    }
    void OnPhysicsStep() override {
        QuietBase::OnPhysicsStep();
        ++calls["step"];
    }
    void OnLateFrame() override {
        QuietBase::OnLateFrame();
        ++calls["late"];
    }
    void OnOverlay() override {
        QuietBase::OnOverlay();
        ++calls["overlay"];
    }
};
class OnlyLate : public Component {
public:
    // The body is empty on purpose: it is the override that counts, not what it does.
    void OnLateFrame() override {}
};

// Contact hooks are known the same way: an override counts, inherited or not.
class EntersOnly : public Component {
public:
    void OnTriggerEnter(Collider&) override {}
};
class EntersAndStays : public EntersOnly {
public:
    void OnTriggerStay(Collider&) override {}
    void OnCollisionExit(const Collision&) override {}
};
class InheritsThem : public EntersAndStays {};
static_assert(Component::ContactHooksOf<QuietBase>() == 0);
// Layered overrides four per-frame hooks and still yields 0 here, because contact hooks are kept
// in a mask apart from those.
static_assert(Component::ContactHooksOf<Layered>() == 0);
static_assert(Component::ContactHooksOf<EntersOnly>() == Component::kTriggerEnterHook);
// InheritsThem declares nothing itself. One bit comes from EntersOnly and two from EntersAndStays,
// so the whole chain of bases has to count.
static_assert(Component::ContactHooksOf<InheritsThem>() ==
              (Component::kTriggerEnterHook | Component::kTriggerStayHook | Component::kCollisionExitHook));

class HookDetection : public Lifecycle, public ::testing::WithParamInterface<const char*> {};

// Were reaching Component's version taken to mean that a hook is unused, the count would stop at
// 1. Five frames with one fixed step each must give 5 for every hook, the step hook included.
TEST_P(HookDetection, AnOverrideThatCallsItsBaseKeepsBeingCalled) {
    SceneObject* o = scene().CreateObject("Layered");
    auto* layered = o->AddComponent<Layered>();
    scene().Activate(*o);
    Step(scene(), 5, 0.02f);  // one fixed step a frame
    EXPECT_EQ(layered->calls[GetParam()], 5);
}

// The strings must match the keys Layered counts under. An unknown one reads as 0 from the map and
// fails the test.
INSTANTIATE_TEST_SUITE_P(PerFrameHooks, HookDetection, ::testing::Values("frame", "step", "late", "overlay"));

TEST_F(Lifecycle, TheHooksAClassOverridesAreKnownFromTheClass) {
    static_assert(Component::HooksOf<QuietBase>() == 0);
    static_assert(Component::HooksOf<OnlyLate>() == Component::kLateFrameHook);
    static_assert(Component::HooksOf<Layered>() == Component::kAllHooks);
    // Components made from a scene file know theirs too.
    scene().LoadFromString(R"({ "objects": [ { "name": "A", "components": [ { "type": "Probe" } ] } ] })");
    Component* probe = scene().Find("A")->GetComponent<Probe>();
    EXPECT_TRUE(probe->UsesHook(Component::kFrameHook));
    EXPECT_FALSE(probe->UsesHook(Component::kLateFrameHook));
}

// A walk over the live components of a type visits each once, even when a callback puts a
// new object in front of the one being visited.
TEST_F(Lifecycle, ForEachLiveVisitsEachOnceWhenACallbackAddsEarlierInTheHierarchy) {
    scene().LoadFromString(kScene);
    std::map<std::string, int> visits;
    int added = 0;
    scene().ForEachLive<Probe>([&](Probe& p) {
        ++visits[p.tag];
        // The new object goes under A, ahead of D and E. An index walk at D, index 1 of A D E,
        // would meet D again at index 2 of A new0 D E. Adding on the first visit alone keeps a
        // repeated visit from adding objects without end.
        if ((p.tag == "D" || p.tag == "E") && visits[p.tag] == 1) {
            SceneObject* o = scene().CreateObject("New", scene().Find("A"));
            o->AddComponent<Probe>()->tag = "new" + std::to_string(added++);
            scene().Activate(*o);
            scene().RunPendingStarts();  // live at once, yet not part of this walk
        }
    });
    // Neither the added probes nor the disabled E2 may appear: unlike FindAll, this walk leaves
    // out disabled components.
    EXPECT_EQ(visits, (std::map<std::string, int>{{"A", 1}, {"D", 1}, {"E", 1}}));
}

// The per-type lists, kept up to date as objects come and go, always equal a full walk.
TEST_F(Lifecycle, TypeListsEqualAFullWalkThroughRandomSpawnsDestroysAndMoves) {
    scene().LoadFromString(kScene);
    // A constant seed makes the same sequence of changes on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(7);
    // Held as references because objects die during the test, also along with a parent, and must
    // then read null. Dead entries stay in the list.
    std::vector<Ref<SceneObject>> objects;
    for (SceneObject* r : scene().Roots()) objects.emplace_back(r);
    auto pick = [&]() -> SceneObject* {
        // Eight draws at most, as a draw may hit a dead entry. A null result makes the new object
        // a root, and skips the destroy or the move.
        for (int tries = 0; tries < 8; ++tries)
            if (SceneObject* o = objects[rng() % objects.size()].Get()) return o;
        return nullptr;
    };
    // The yardstick: an object's own probes first, then its children in order, with inactive
    // objects included, hence the true passed to FindAll below.
    auto fullWalk = [&] {
        std::vector<Probe*> out;
        std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
            for (Probe* p : o.GetComponents<Probe>()) out.push_back(p);
            for (SceneObject* c : o.Children()) walk(*c);
        };
        for (SceneObject* r : scene().Roots()) walk(*r);
        return out;
    };
    int made = 0;
    for (int round = 0; round < 300; ++round) {
        SceneObject* at = pick();
        switch (rng() % 4) {
            case 0:
            case 1: {
                SceneObject* o = scene().CreateObject("N" + std::to_string(made), rng() % 3 ? at : nullptr);
                o->AddComponent<Probe>()->tag = "N" + std::to_string(made++);
                scene().Activate(*o);
                objects.emplace_back(o);
                break;
            }
            case 2:
                // Takes effect at once, without a step, so a comparison in the same round already
                // has to miss the whole subtree.
                if (at) scene().DestroyImmediate(at);
                break;
            case 3:
                if (SceneObject* to = pick(); at && to) at->transform.SetParent(rng() % 4 ? &to->transform : nullptr);
                break;
        }
        // Comparing every third round lets several changes pile up between lookups, so the lists
        // must absorb a batch and not just a single change. Order counts as well as content.
        if (round % 3 == 0) {
            ASSERT_EQ(scene().FindAll<Probe>(true), fullWalk()) << "round " << round;
        }
    }
}

TEST_F(Lifecycle, ReloadKeepsSurvivorsAndRebuildsTheRest) {
    scene().LoadFromString(kScene);
    SceneObject* keeper = scene().CreateObject("Keeper");
    keeper->AddComponent<Probe>()->tag = "K";
    // Keeper was made in code and is absent from the scene text, so a reload could not bring it
    // back; this call is what carries it over.
    keeper->SurviveReloads();
    scene().Activate(*keeper);
    Ref<SceneObject> keep(keeper);
    Ref<SceneObject> oldA(scene().Find("A"));
    // Drops the entries of the first load, so that the counts below are those of the reload alone.
    Take();
    scene().RequestReload();
    Step(scene(), 1);
    EXPECT_TRUE(keep);
    // The new A has the old one's name, yet the old reference must not pass over to it.
    EXPECT_FALSE(oldA);
    ASSERT_NE(scene().Find("A"), nullptr);
    const Log l = Take();
    EXPECT_EQ(std::count(l.begin(), l.end(), "A:destroy"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "A:create"), 1);
    EXPECT_EQ(std::count(l.begin(), l.end(), "K:destroy"), 0);
    // One for the load from text and one for the reload.
    EXPECT_EQ(scene().LoadCount(), 2u);
}

}  // namespace
}  // namespace outpost::testing
