/*
 * Pins down how a Signal treats its listeners: they run in the order they were connected, and a
 * handle, a scope or the death of an owner can end them, even in the middle of an emission. The
 * listeners write to a log or a counter, which is compared with the expected sequence.
 * SignalOwners supplies a scene with three probes that connections can be tied to, and
 * SignalReentry runs one body over a table of actions that B's listener takes while the signal is
 * being emitted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Probe.h"
#include "TestWorld.h"
#include "platform/core/Signal.h"

namespace outpost::testing {
namespace {

using Log = std::vector<std::string>;

TEST(Signal, ADisconnectedHandleEndsOnlyItsListenerAndMayOutliveTheSignal) {
    Log log;
    auto signal = std::make_unique<Signal<int>>();
    signal->Connect([&](int v) { log.push_back("a" + std::to_string(v)); });
    Connection b = signal->Connect([&](int v) { log.push_back("b" + std::to_string(v)); });
    const Connection copy = b;
    signal->Connect([&](int v) { log.push_back("c" + std::to_string(v)); });

    signal->Emit(1);
    b.Disconnect();
    b.Disconnect();  // a second time is nothing
    signal->Emit(2);
    EXPECT_EQ(log, (Log{"a1", "b1", "c1", "a2", "c2"}));
    EXPECT_FALSE(copy.Connected()) << "copies name the same listener";
    EXPECT_EQ(signal->Count(), 2u);

    Connection a = signal->Connect([](int) {});
    EXPECT_TRUE(a.Connected());
    signal.reset();
    EXPECT_FALSE(a.Connected());
    a.Disconnect();  // its signal is gone: nothing to do, nothing touched
}

TEST(Signal, AScopedConnectionEndsWithItsScopeAndMovesItsListener) {
    int calls = 0;
    Signal<> signal;
    {
        const ScopedConnection scoped = signal.Connect([&] { ++calls; });
        signal.Emit();
    }
    signal.Emit();
    EXPECT_EQ(calls, 1);

    ScopedConnection held;
    {
        ScopedConnection inner = signal.Connect([&] { calls += 10; });
        // The move leaves `inner` with nothing to end, so its destructor at the brace must not
        // touch the listener.
        held = std::move(inner);
    }
    signal.Emit();
    EXPECT_EQ(calls, 11) << "moved out of the scope, the listener stays";

    // The new listener alone runs next: 11 + 100 = 111, where a surviving old one would give 121.
    held = signal.Connect([&] { calls += 100; });
    signal.Emit();
    EXPECT_EQ(calls, 111) << "assigning a new connection ends the old one";

    // Release takes the connection out of the temporary, which would otherwise end the listener at
    // the semicolon. Both `held` and this one then run: 111 + 100 + 1000 = 1211.
    Connection released = ScopedConnection(signal.Connect([&] { calls += 1000; })).Release();
    signal.Emit();
    EXPECT_EQ(calls, 1211);
    released.Disconnect();
    held.Disconnect();
    signal.Emit();
    EXPECT_EQ(calls, 1211);
    EXPECT_EQ(signal.Count(), 0u);
}

// Listeners owned by components of a loaded scene.
class SignalOwners : public ::testing::Test {
public:
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
        scene().LoadFromString(R"({ "objects": [
          { "name": "A", "components": [ { "type": "Probe", "tag": "A" } ] },
          { "name": "B", "components": [ { "type": "Probe", "tag": "B" } ] },
          { "name": "C", "components": [ { "type": "Probe", "tag": "C" } ] } ] })");
    }
    Scene& scene() { return world->scene(); }
    Probe* Get(const char* name) { return scene().Find(name)->GetComponent<Probe>(); }
    // The listener reads its owner: were it called after the owner died, the sanitizer says so.
    Connection Own(Signal<>& s, Probe* owner) {
        // The lambda keeps a bare pointer, so it is the Ref handed to Connect that must stop the
        // call once the owner is dead.
        return s.Connect(Ref(owner), [this, owner] { log.push_back(owner->tag); });
    }

    std::unique_ptr<World> world;
    Log log;
    int depth = 0;  // of nested emissions started by a listener
};

TEST_F(SignalOwners, AnOwnerDestroyedAtTheEndOfTheFrameIsHeardUntilThenAndNeverAfter) {
    Signal<> signal;
    Own(signal, Get("A"));
    const Connection b = Own(signal, Get("B"));
    // Destroy waits for the end of the frame: the first Emit still reaches B, then Step completes
    // the frame and the second reaches A alone.
    scene().Destroy(&Get("B")->object());
    signal.Emit();
    Step(scene(), 1);
    signal.Emit();
    EXPECT_EQ(log, (Log{"A", "B", "A"}));
    EXPECT_FALSE(b.Connected());
    EXPECT_EQ(signal.Count(), 1u);
}

TEST_F(SignalOwners, AnOwnerDestroyedImmediatelyIsNeverHeardAgain) {
    Signal<> signal;
    Own(signal, Get("A"));
    Own(signal, Get("B"));
    scene().DestroyImmediate(&Get("A")->object());
    signal.Emit();
    EXPECT_EQ(log, (Log{"B"}));
}

TEST_F(SignalOwners, AnOwnerAlreadyGoneGivesAConnectionThatIsNeverCalled) {
    Signal<> signal;
    // The Ref is made while C is alive, so that Connect can be given an owner that has died since.
    const Ref<Probe> gone(Get("C"));
    scene().DestroyImmediate(&Get("C")->object());
    const Connection c = signal.Connect(gone, [this] { log.push_back("C"); });
    signal.Emit();
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(log.empty());
}

// What a listener does in the middle of an emission. Each case connects the listeners of A, B
// and C (each records its owner's tag) and gives B's an action; the signal is emitted twice.
struct Reentry {
    const char* name;
    // Runs inside B's listener; `c` are the connections of A's, B's and C's.
    std::function<void(SignalOwners&, Signal<>&, std::vector<Connection>& c, Log& log)> action;
    Log expected;
    friend void PrintTo(const Reentry& r, std::ostream* os) { *os << r.name; }
};

class SignalReentry : public SignalOwners, public ::testing::WithParamInterface<Reentry> {};

TEST_P(SignalReentry, EachLiveListenerIsCalledOnceAndOnlyIfConnectedBeforeTheEmission) {
    Signal<> s;
    std::vector<Connection> c;
    c.push_back(Own(s, Get("A")));
    // B's listener isn't made with Own because it also has to run the action. It captures `c` by
    // reference, so C's connection, pushed later, is at c[2] by the time Emit runs.
    c.push_back(s.Connect(Ref(Get("B")), [&] {
        log.push_back("B");
        GetParam().action(*this, s, c, log);
    }));
    c.push_back(Own(s, Get("C")));
    s.Emit();
    log.push_back("|");
    s.Emit();
    EXPECT_EQ(log, GetParam().expected);
}

// `|` splits the two emissions. A listener added during an emission waits for the next: in
// ConnectsANewOne the first emission adds one, the second calls it and adds another that isn't
// heard. One ended before its turn is skipped at once, as C is in DisconnectsALaterOne.
std::vector<Reentry> ReentryCases() {
    return {
        {"DisconnectsItself", [](auto&, auto&, auto& c, auto&) { c[1].Disconnect(); },
         Log{"A", "B", "C", "|", "A", "C"}},
        {"DisconnectsALaterOne", [](auto&, auto&, auto& c, auto&) { c[2].Disconnect(); },
         Log{"A", "B", "|", "A", "B"}},
        {"DisconnectsAnEarlierOne", [](auto&, auto&, auto& c, auto&) { c[0].Disconnect(); },
         Log{"A", "B", "C", "|", "B", "C"}},
        {"DisconnectsEveryone", [](auto&, auto& s, auto&, auto&) { s.DisconnectAll(); },
         Log{"A", "B", "|"}},
        {"ConnectsANewOne",
         [](auto&, auto& s, auto&, auto& log) { s.Connect([&log] { log.push_back("new"); }); },
         Log{"A", "B", "C", "|", "A", "B", "C", "new"}},
        {"ConnectsAndDisconnectsANewOne",
         [](auto&, auto& s, auto&, auto& log) { s.Connect([&log] { log.push_back("new"); }).Disconnect(); },
         Log{"A", "B", "C", "|", "A", "B", "C"}},
        {"DestroysTheOwnerOfALaterOne",
         [](auto& f, auto&, auto&, auto&) {
             // B runs in both emissions, and in the second C is no longer in the scene, so Find's
             // null has to be checked.
             if (SceneObject* o = f.scene().Find("C")) f.scene().DestroyImmediate(o);
         },
         Log{"A", "B", "|", "A", "B"}},
        {"DestroysItsOwnOwner",
         [](auto& f, auto&, auto&, auto&) {
             if (SceneObject* o = f.scene().Find("B")) f.scene().DestroyImmediate(o);
         },
         Log{"A", "B", "C", "|", "A", "C"}},
        {"EmitsAgainOnce",
         [](auto& f, auto& s, auto&, auto& log) {
             // The nested emission calls B again, and this stops it from starting a third level.
             // The order is A, B, then a full A, B, C inside the brackets, and last the outer C,
             // which was still waiting.
             if (f.depth > 0) return;
             ++f.depth;
             log.push_back("(");
             s.Emit();
             log.push_back(")");
             --f.depth;
         },
         Log{"A", "B", "(", "A", "B", "C", ")", "C", "|", "A", "B", "(", "A", "B", "C", ")", "C"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, SignalReentry, ::testing::ValuesIn(ReentryCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Signal, AListenerMayDestroyTheSignalItIsCalledBy) {
    Log log;
    auto signal = std::make_unique<Signal<const std::string&>>();
    signal->Connect([&](const std::string& v) { log.push_back("1" + v); });
    signal->Connect([&](const std::string& v) {
        log.push_back("2" + v);
        // The signal dies while its Emit is still on the stack, so Emit must not go on to the
        // third listener or use the signal's own members again.
        signal.reset();  // the holder goes, as a window does when its own button closes it
    });
    signal->Connect([&](const std::string& v) { log.push_back("3" + v); });
    signal->Emit("x");
    EXPECT_EQ(log, (Log{"1x", "2x"}));
}

TEST(Signal, WhatADroppedListenerCapturedMayDisconnectOthersAsItGoes) {
    Signal<> signal;
    int calls = 0;
    Connection other = signal.Connect([&] { ++calls; });
    // Dropping the first listener destroys its capture, which ends the second one.
    auto guard = std::make_shared<ScopedConnection>(other);
    Connection first = signal.Connect([guard] {});
    // The listener's capture now holds the last reference. With this copy kept, ending the first
    // listener would leave the second connected and `calls` would reach 1.
    guard.reset();
    first.Disconnect();
    signal.Emit();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(signal.Count(), 0u);
}

}  // namespace
}  // namespace outpost::testing
