/*
 * Drives coroutine sequences through a real scene, one Step at a time, and checks which frame each
 * wait gives control back in and when a sequence is dropped. A runner component writes what its
 * sequences reach into a trace, and the tests compare that trace, mostly with frame numbers in it,
 * after a set number of steps. The fixture builds a fresh world per test, so frame numbers count
 * from zero. Other tests stop sequences, or deactivate or destroy their owner, at times from
 * inside the running sequence or its own wait predicate, then ask the scene for its count of
 * active sequences. The last part puts one wait through each hook a sequence can start from and
 * compares the start and resume frames.
 */
#include <gtest/gtest.h>

#include "Probe.h"
#include "TestWorld.h"

namespace outpost::testing {
namespace {

// At this step 0.05 s is 3 frames, 0.1 s is 6 and 0.5 s is 30; the frame numbers expected below
// follow from that.
constexpr float kDt = 1.0f / 60.0f;

// A component whose sequences write what they reach into `trace`.
class Runner : public Component {
public:
    std::vector<std::string> trace;

    // Notes the frame it comes back in: a wait of 0.5 s begun before the first frame gives "after
    // 30".
    Sequence Seconds(float s) {
        trace.push_back("begin");
        co_await WaitForSeconds(s);
        trace.push_back("after " + std::to_string(scene().time.frameCount));
    }
    // The "f0" is a fixed text written before the first wait; the later entries carry the real
    // frame count, so a start outside any frame reads f0, f1, f2.
    Sequence Frames() {
        trace.push_back("f0");
        co_await NextFrame();
        trace.push_back("f" + std::to_string(scene().time.frameCount));
        co_await NextFrame();
        trace.push_back("f" + std::to_string(scene().time.frameCount));
    }
    Sequence End() {
        co_await EndOfFrame();
        trace.push_back("end " + std::to_string(scene().time.frameCount));
        co_await EndOfFrame();
        trace.push_back("end " + std::to_string(scene().time.frameCount));
    }
    // Needs the flag true once and then false again to finish. The sequence keeps only the
    // pointer, so the caller's bool has to outlive it.
    Sequence Until(bool* flag) {
        co_await WaitUntil([flag] { return *flag; });
        trace.push_back("until");
        co_await WaitWhile([flag] { return *flag; });
        trace.push_back("while");
    }
    // The owner goes away while this body is still running, so nothing after the destroy call may
    // touch a member; the wait that follows only gives control back.
    Sequence DestroysItsOwner() {
        trace.push_back("going");
        scene().DestroyImmediate(&object());
        co_await NextFrame();
    }
    // Waits on a predicate that does `act` once it is armed.
    Sequence PredicateThat(std::function<void()> act, bool* armed) {
        // The predicate returns false even after acting, so "resumed" could only appear if a
        // sequence that was stopped were resumed. The closure belongs to the waiting sequence,
        // which `act` may be ending, so it reads nothing of its own after that call.
        co_await WaitUntil([act, armed] {
            if (*armed) act();
            return false;
        });
        trace.push_back("resumed");
    }
    // The name is taken by value so that the coroutine frame holds its own copy across the waits.
    // With zero frames the loop is skipped and the child ends without suspending.
    Sequence Child(std::string name, int frames) {
        trace.push_back(name + " begins");
        for (int i = 0; i < frames; ++i) co_await NextFrame();
        trace.push_back(name + " ends " + std::to_string(scene().time.frameCount));
    }
    Sequence Parent(int childFrames) {
        trace.push_back("parent begins");
        co_await Child("child", childFrames);
        trace.push_back("parent resumes " + std::to_string(scene().time.frameCount));
    }
    // Stopping does not cut the body short: it runs on to the next wait, and there it must stay,
    // so "never" is not written.
    Sequence StopsItself() {
        trace.push_back("self");
        StopAllSequences();
        co_await NextFrame();
        trace.push_back("never");
    }
};

// The members are public because the PredicateCase lambdas, which are not members, reach runner,
// obj and scene() through a reference to the fixture.
class Sequences : public ::testing::Test {
public:
    // The object is made in code, so it is activated and its pending starts are run by hand.
    // Activation has to come before any test starts a sequence, since an inactive owner is
    // refused. No frame passes here, so the count is still zero when a test begins.
    void SetUp() override {
        world = MakeWorld();
        obj = scene().CreateObject("Runner");
        runner = obj->AddComponent<Runner>();
        scene().Activate(*obj);
        scene().RunPendingStarts();
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
    SceneObject* obj = nullptr;
    Runner* runner = nullptr;
};

TEST_F(Sequences, RunAtOnceToTheFirstWaitThenResumeWhenDue) {
    runner->StartSequence(runner->Seconds(0.5f));
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin"}));
    // 29 frames are about 0.483 s, just short of the wait, so only "begin" is there.
    Step(scene(), 29, kDt);
    EXPECT_EQ(runner->trace.size(), 1u);
    Step(scene(), 1, kDt);  // 30 frames of 1/60 s make the half second
    EXPECT_EQ(runner->trace.back(), "after 30");
    EXPECT_EQ(runner->SequenceCount(), 0u);
}

TEST_F(Sequences, NonPositiveWaitResumesNextFrame) {
    // Even a negative wait suspends: it comes back in frame 1, not within StartSequence.
    runner->StartSequence(runner->Seconds(-1));
    Step(scene(), 1, kDt);
    EXPECT_EQ(runner->trace.back(), "after 1");
}

TEST_F(Sequences, NextFrameEndOfFrameAndConditions) {
    bool flag = false;
    runner->StartSequence(runner->Frames());
    runner->StartSequence(runner->End());
    runner->StartSequence(runner->Until(&flag));
    Step(scene(), 2, kDt);
    // In each frame the next-frame wait resumes before the end-of-frame one, although both were
    // started before frame 1. The third sequence writes nothing while its flag is false.
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"f0", "f1", "end 1", "f2", "end 2"}));
    flag = true;
    Step(scene(), 1, kDt);
    EXPECT_EQ(runner->trace.back(), "until");
    // The flag is still true, so the WaitWhile holds through these three frames.
    Step(scene(), 3, kDt);
    EXPECT_EQ(runner->trace.back(), "until");
    flag = false;
    Step(scene(), 1, kDt);
    EXPECT_EQ(runner->trace.back(), "while");
}

TEST_F(Sequences, StopOneStopAllAndHandlesThatOutliveTheirSequence) {
    SequenceHandle a = runner->StartSequence(runner->Seconds(0.1f));
    SequenceHandle b = runner->StartSequence(runner->Seconds(0.1f));
    EXPECT_TRUE(runner->IsRunning(a));
    runner->StopSequence(a);
    EXPECT_FALSE(runner->IsRunning(a));
    Step(scene(), 10, kDt);
    // Both would have come due in frame 6; two entries here would mean that stopping a had no
    // effect.
    EXPECT_EQ(std::count(runner->trace.begin(), runner->trace.end(), "after 6"), 1);  // only b ran on
    EXPECT_FALSE(runner->IsRunning(b));
    runner->StopSequence(b);  // finished: a no-op
    runner->StopSequence(a);  // already stopped: a no-op

    runner->trace.clear();
    runner->StartSequence(runner->Seconds(0.1f));
    runner->StartSequence(runner->Frames());
    runner->StopAllSequences();
    Step(scene(), 10, kDt);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"begin", "f0"}));
}

TEST_F(Sequences, ASequenceMayStopItsOwnOwner) {
    // The body runs up to its first wait inside StartSequence, so the stop happens before that
    // call has returned a handle.
    runner->StartSequence(runner->StopsItself());
    Step(scene(), 3, kDt);
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"self"}));
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
}

TEST_F(Sequences, ASequenceMayDestroyItsOwnObject) {
    runner->StartSequence(runner->DestroysItsOwner());
    Step(scene(), 2, kDt);
    // Both runner and obj point to a destroyed object by now, so the checks go through the scene
    // alone.
    EXPECT_EQ(scene().Find("Runner"), nullptr);
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
}

TEST_F(Sequences, DeactivationStopsSequencesButDisablingTheComponentDoesNot) {
    runner->StartSequence(runner->Frames());
    runner->SetEnabled(false);
    Step(scene(), 1, kDt);
    EXPECT_EQ(runner->trace.back(), "f1");
    runner->SetEnabled(true);
    // Going inactive drops the sequence for good; activating the object again does not bring it
    // back, so the trace ends at f1.
    obj->SetActive(false);
    obj->SetActive(true);
    Step(scene(), 3, kDt);
    EXPECT_EQ(runner->trace.back(), "f1");
    EXPECT_EQ(runner->SequenceCount(), 0u);
}

TEST_F(Sequences, DestroyingTheOwnerFreesItsSequences) {
    runner->StartSequence(runner->Seconds(5));
    bool never = false;
    runner->StartSequence(runner->Until(&never));
    scene().Destroy(obj);
    Step(scene(), 1, kDt);
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
    // 400 frames are about 6.7 s, past the 5 s wait, so a sequence left over would have come due
    // in this stretch.
    Step(scene(), 400, kDt);  // nothing resumes into freed memory (the sanitizer build checks)
}

// With time scale zero, 60 frames pass as frames while the 0.05 s wait, the fixed steps and the
// Invoke delay stand still.
TEST_F(Sequences, TimeScaleZeroFreezesSecondsAndFixedStepsButNotFrames) {
    struct Counter : Component {
        int steps = 0, frames = 0;
        void OnPhysicsStep() override { ++steps; }
        void OnFrame() override { ++frames; }
    };
    auto* counter = obj->AddComponent<Counter>();
    scene().RunPendingStarts();
    runner->StartSequence(runner->Seconds(0.05f));
    scene().time.timeScale = 0;
    Step(scene(), 60, kDt);
    EXPECT_EQ(runner->trace.size(), 1u);
    EXPECT_EQ(counter->steps, 0);
    EXPECT_EQ(counter->frames, 60);
    bool ticked = false;
    runner->Invoke([&] { ticked = true; }, 0.01f);
    Step(scene(), 10, kDt);
    EXPECT_FALSE(ticked);
    scene().time.timeScale = 1;
    // One frame of about 0.0167 s at normal scale is enough for the 0.01 s delay.
    Step(scene(), 1, kDt);
    EXPECT_TRUE(ticked);
    Step(scene(), 59, kDt);
    EXPECT_EQ(runner->trace.size(), 2u);
    // The 60 frames since the scale went back to 1 make one second, and 1 / 0.02 is 50. A higher
    // count would mean that the frozen frames had been saved up and caught up on.
    EXPECT_EQ(counter->steps, 50);  // one second of 0.02 s steps
}

// A predicate may stop its own sequence, or everything its owner runs, or take the owner away:
// the sequence never resumes and its frame is freed once the predicate has returned.
struct PredicateCase {
    const char* name;
    std::function<void(Sequences&, SequenceHandle)> act;
};

// Takes WithParamInterface rather than TestWithParam because the fixture already derives from
// ::testing::Test, and TestWithParam would bring in a second copy of that base.
class PredicateStops : public Sequences, public ::testing::WithParamInterface<PredicateCase> {};

TEST_P(PredicateStops, TheSequenceNeverResumesAndIsFreedSafely) {
    bool armed = false;
    SequenceHandle handle;
    // The lambda needs the handle that this very call returns, so it captures the variable by
    // reference. The predicate does nothing until `armed` is set, by which time the handle has
    // been assigned.
    handle = runner->StartSequence(runner->PredicateThat([this, &handle] { GetParam().act(*this, handle); }, &armed));
    Step(scene(), 2, kDt);
    // One case destroys the runner, so the trace is read through a Ref, which tests false once its
    // component is gone; the raw pointer would dangle.
    const Ref<Runner> owner(runner);
    armed = true;
    Step(scene(), 3, kDt);
    if (owner) {
        EXPECT_EQ(std::count(owner->trace.begin(), owner->trace.end(), "resumed"), 0);
    }
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PredicateStops,
    ::testing::Values(
        PredicateCase{"StopSequence", [](Sequences& t, SequenceHandle h) { t.runner->StopSequence(h); }},
        PredicateCase{"StopAllSequences", [](Sequences& t, SequenceHandle) { t.runner->StopAllSequences(); }},
        PredicateCase{"DeactivateOwner", [](Sequences& t, SequenceHandle) { t.obj->SetActive(false); }},
        PredicateCase{"DestroyOwnerNow", [](Sequences& t, SequenceHandle) { t.scene().DestroyImmediate(t.obj); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequences, ASequenceAwaitsAChildAndResumesInTheFrameItEnds) {
    runner->StartSequence(runner->Parent(2));
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"parent begins", "child begins"}));
    Step(scene(), 3, kDt);
    // The child waits in frames 1 and 2, and the parent goes on in frame 2 itself, not one frame
    // later.
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"parent begins", "child begins", "child ends 2",
                                                       "parent resumes 2"}));
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);

    // A child that never waits lets its parent go straight on.
    runner->trace.clear();
    runner->StartSequence(runner->Parent(0));
    // No Step comes between the start and this check: parent and child both finish inside
    // StartSequence. The 3 is the frame count left by the steps above.
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"parent begins", "child begins", "child ends 3",
                                                       "parent resumes 3"}));
}

TEST_F(Sequences, StoppingAParentStopsItsChildAndTheOwnerStopsBoth) {
    SequenceHandle parent = runner->StartSequence(runner->Parent(5));
    EXPECT_EQ(runner->SequenceCount(), 2u);  // the child runs for the same owner
    runner->StopSequence(parent);
    EXPECT_EQ(runner->SequenceCount(), 0u);
    runner->StartSequence(runner->Parent(5));
    runner->StartSequence(runner->Parent(5));
    runner->StopAllSequences();  // parents and children, each freed once
    runner->StartSequence(runner->Parent(5));
    obj->SetActive(false);
    // Eight frames are more than the five a child needs, so any survivor would have written an
    // "ends" or "resumes" entry.
    Step(scene(), 8, kDt);
    EXPECT_EQ(std::count_if(runner->trace.begin(), runner->trace.end(),
                            [](const std::string& s) { return s.find("ends") != std::string::npos || s.find("resumes") != std::string::npos; }),
              0);
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
}

TEST_F(Sequences, StartingOnAnInactiveOwnerIsRefused) {
    obj->SetActive(false);
    const SequenceHandle h = runner->StartSequence(runner->Frames());
    EXPECT_FALSE(h);
    // An empty trace also shows that calling Frames() runs none of its body; the body begins only
    // when StartSequence accepts it.
    EXPECT_TRUE(runner->trace.empty());
    EXPECT_EQ(scene().sequences.ActiveCount(), 0u);
    // A disabled component on an active object may still run them.
    obj->SetActive(true);
    runner->SetEnabled(false);
    EXPECT_TRUE(runner->StartSequence(runner->Frames()));
    EXPECT_EQ(runner->trace, (std::vector<std::string>{"f0"}));
}

// --- the frame a wait resumes in, wherever its sequence started ----------------------------

enum class StartFrom { Outside, Frame, PhysicsStep, Contact, Click, EndOfFrameSequence };
// The values of both enums index the name tables in ResumeCaseName, so a change of order or a new
// entry has to be made there too.
enum class WaitFor { NextFrame, ZeroSeconds, UntilTrue, EndOfFrame };

// Starts one sequence from the hook the case names and notes the frame it started in and the
// frame its first wait gave it back.
class Starter : public Component {
public:
    StartFrom from = StartFrom::Outside;
    WaitFor wait = WaitFor::NextFrame;
    // Keeps the hooks quiet during the frames in which the scene settles; the test sets it once
    // from and wait are in place.
    bool armed = false;
    uint64_t startedIn = 0, resumedIn = 0;
    bool started = false, resumed = false;

    void OnStart() override { StartSequence(EveryEndOfFrame()); }
    void OnFrame() override { StartIf(StartFrom::Frame); }
    void OnPhysicsStep() override { StartIf(StartFrom::PhysicsStep); }
    void OnTriggerEnter(Collider&) override { StartIf(StartFrom::Contact); }
    void Clicked() { StartIf(StartFrom::Click); }
    // Each hook passes its own name, and only the one the case asks for gets through, once. The
    // frame is noted before the start because Run begins at once.
    void StartIf(StartFrom hook) {
        if (!armed || started || hook != from) return;
        started = true;
        startedIn = scene().time.frameCount;
        StartSequence(Run());
    }

    // Makes the method known by name, which is how the button's onClick entry in the test scene
    // refers to it.
    static void Reflect(Reflection<Starter>& r) { r.Method("Clicked", &Starter::Clicked); }

    // Every branch suspends once, even the wait of zero seconds and the predicate that is true
    // from the outset, so the frame noted last is the one the wait chose.
    Sequence Run() {
        switch (wait) {
            case WaitFor::NextFrame: co_await NextFrame(); break;
            case WaitFor::ZeroSeconds: co_await WaitForSeconds(0); break;
            case WaitFor::UntilTrue: co_await WaitUntil([] { return true; }); break;
            case WaitFor::EndOfFrame: co_await EndOfFrame(); break;
        }
        resumed = true;
        resumedIn = scene().time.frameCount;
    }

private:
    // Loops until its owner drops it. Calling StartIf right after the wait makes the new sequence
    // begin during the end of a frame, where a further end-of-frame wait belongs to the next
    // frame.
    Sequence EveryEndOfFrame() {
        for (;;) {
            co_await EndOfFrame();
            StartIf(StartFrom::EndOfFrameSequence);
        }
    }
};

struct ResumeCase {
    StartFrom from;
    WaitFor wait;
    int framesLater;  // the frame it resumes in, counted from the frame it started in
};

// Joins the two names with an underscore, so a click case with a zero wait is called
// Click_ZeroSeconds. Test names have to be unique and made of letters, digits and underscores.
std::string ResumeCaseName(const ::testing::TestParamInfo<ResumeCase>& info) {
    static const char* froms[] = {"Outside", "OnFrame", "OnPhysicsStep", "Contact", "Click", "EndOfFrameSequence"};
    static const char* waits[] = {"NextFrame", "ZeroSeconds", "UntilTrue", "EndOfFrame"};
    return std::string(froms[static_cast<int>(info.param.from)]) + "_" + waits[static_cast<int>(info.param.wait)];
}

class ResumeFrames : public ::testing::TestWithParam<ResumeCase> {};

// A wait begun in a frame is first checked in the next frame; an end-of-frame wait begun before
// the frame's end resumes at the end of the same frame. Begun outside any frame (or in the end
// of a frame), both come in the next frame.
TEST_P(ResumeFrames, AWaitIsFirstCheckedInTheFrameTheRuleSays) {
    const ResumeCase c = GetParam();
    auto world = MakeWorld();
    // Has to come before the load, which looks up the component type "Starter" by this name.
    world->types.Register<Starter>("Starter");
    Scene& scene = world->scene();
    // One object carries the body, trigger, image and button, so that every hook can fire on it.
    // Zone is inactive at first, which holds back the contact until the test wants it.
    scene.LoadFromString(R"({ "objects": [
      { "name": "Zone", "active": false, "components": [ { "type": "BoxCollider", "size": [2, 2, 2] } ] },
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Starter", "components": [ { "type": "Starter" }, { "type": "RigidBody", "isKinematic": true },
            { "type": "SphereCollider", "radius": 0.5, "isTrigger": true }, { "type": "Image" },
            { "type": "Button", "onClick": [ { "target": "Canvas/Starter", "component": "Starter", "method": "Clicked" } ] } ] } ] } ] })");
    // Lets OnStart run and its end-of-frame loop reach a wait before a case is armed.
    Step(scene, 2, 0.02f);
    Starter* starter = scene.Find("Canvas/Starter")->GetComponent<Starter>();
    starter->from = c.from;
    starter->wait = c.wait;
    starter->armed = true;
    if (c.from == StartFrom::Outside) {
        // Started by hand between two frames: frame 2 is over, so each wait should come back in
        // frame 3. Setting `started` keeps the hooks from starting a second one.
        starter->started = true;
        starter->startedIn = scene.time.frameCount;
        starter->StartSequence(starter->Run());
    }
    if (c.from == StartFrom::Contact) scene.Find("Zone")->SetActive(true);
    if (c.from == StartFrom::Click) scene.input.clicks.push_back("Canvas/Starter");
    Step(scene, 4, 0.02f);  // one fixed step a frame
    ASSERT_TRUE(starter->started);
    ASSERT_TRUE(starter->resumed);
    EXPECT_EQ(starter->resumedIn - starter->startedIn, static_cast<uint64_t>(c.framesLater));
}

// All 24 pairs of start and wait are listed. Zero appears only for end-of-frame waits begun in
// OnFrame, a physics step, a contact or a click, since the end of that frame is still to come.
INSTANTIATE_TEST_SUITE_P(
    Table, ResumeFrames,
    ::testing::Values(
        ResumeCase{StartFrom::Outside, WaitFor::NextFrame, 1}, ResumeCase{StartFrom::Outside, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::Outside, WaitFor::UntilTrue, 1}, ResumeCase{StartFrom::Outside, WaitFor::EndOfFrame, 1},
        ResumeCase{StartFrom::Frame, WaitFor::NextFrame, 1}, ResumeCase{StartFrom::Frame, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::Frame, WaitFor::UntilTrue, 1}, ResumeCase{StartFrom::Frame, WaitFor::EndOfFrame, 0},
        ResumeCase{StartFrom::PhysicsStep, WaitFor::NextFrame, 1}, ResumeCase{StartFrom::PhysicsStep, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::PhysicsStep, WaitFor::UntilTrue, 1}, ResumeCase{StartFrom::PhysicsStep, WaitFor::EndOfFrame, 0},
        ResumeCase{StartFrom::Contact, WaitFor::NextFrame, 1}, ResumeCase{StartFrom::Contact, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::Contact, WaitFor::UntilTrue, 1}, ResumeCase{StartFrom::Contact, WaitFor::EndOfFrame, 0},
        ResumeCase{StartFrom::Click, WaitFor::NextFrame, 1}, ResumeCase{StartFrom::Click, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::Click, WaitFor::UntilTrue, 1}, ResumeCase{StartFrom::Click, WaitFor::EndOfFrame, 0},
        ResumeCase{StartFrom::EndOfFrameSequence, WaitFor::NextFrame, 1},
        ResumeCase{StartFrom::EndOfFrameSequence, WaitFor::ZeroSeconds, 1},
        ResumeCase{StartFrom::EndOfFrameSequence, WaitFor::UntilTrue, 1},
        ResumeCase{StartFrom::EndOfFrameSequence, WaitFor::EndOfFrame, 1}),
    ResumeCaseName);

}  // namespace
}  // namespace outpost::testing
