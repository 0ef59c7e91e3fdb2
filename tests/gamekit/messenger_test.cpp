/*
 * Checks an event bus that keeps a chain of listeners for each event name and calls them in order
 * on dispatch. The first listener of a name fixes its argument types, and adding, removing or
 * dispatching with other types raises an exception. The functions are called without an object,
 * but the table belongs to the current engine, so the fixture creates an engine for each test.
 * Handlers record their calls as strings in one list, which the tests compare as a whole to check
 * order and arguments together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/gamekit/messenger_vorn.h"

using namespace vorn;
using M = Messenger_Vorn;

namespace {

// Plain function handlers cannot capture the fixture, so they reach its list through this pointer.
// It is set only between SetUp and TearDown; calling one of them outside that span would
// dereference null.
std::vector<std::string>* g_calls = nullptr;
void NoArg() { g_calls->push_back("noarg"); }
void OneInt(int v) { g_calls->push_back("int:" + std::to_string(v)); }
void OneFloat(float) { g_calls->push_back("float"); }
void Three(int a, const std::string& b, bool c) { g_calls->push_back(std::to_string(a) + b + (c ? "T" : "F")); }

// The list is declared before the engine and so destroyed after it, which keeps the reference
// captured by registered lambdas valid as long as the engine lives.
struct MessengerTest : ::testing::Test {
    std::vector<std::string> calls;
    Engine engine;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        g_calls = &calls;
    }
    void TearDown() override { g_calls = nullptr; }
};

// Runs f and returns the message of the exception it raised. Only Ex is caught, so an exception of
// another type leaves the helper and fails the test.
template <class Ex, class F>
std::string MessageOf(F f) {
    try {
        f();
    } catch (const Ex& e) {
        return e.what();
    }
    // A marker that equals no real message, so a missing exception shows up as a text mismatch.
    return "<nothing raised>";
}

}  // namespace

TEST_F(MessengerTest, DispatchCallsHandlersInOrderWithArguments) {
    M::DispatchEvent("nobody");  // no entry: nothing happens
    // Without an entry there is no signature to compare with, so any arguments pass.
    M::DispatchEvent("nobody", 1, 2.0f);
    M::AddListener("e", &OneInt);
    // A function pointer carries its argument types, a lambda is wrapped in a Callback that spells
    // them out.
    M::AddListener("e", M::Callback<int>([&](int v) { calls.push_back("lambda:" + std::to_string(v)); }));
    M::DispatchEvent("e", 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"int:7", "lambda:7"}));
    calls.clear();
    M::AddListener("three", &Three);
    M::DispatchEvent("three", 1, "x", true);  // a literal counts as std::string
    M::DispatchEvent("three", 2, std::string("y"), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"1xT", "2yF"}));
    // Using the bus has created its helper object in the current engine.
    EXPECT_NE(engine.Find("MessengerHelper"), nullptr);
}

TEST_F(MessengerTest, SignatureConflictsRaiseWithTheirMessages) {
    M::AddListener("e", &NoArg);
    // The types in the message are the stored signature first, then that of the rejected listener.
    EXPECT_EQ(MessageOf<M::ListenerException>([] { M::AddListener("e", &OneInt); }),
              "Attempting to add listener with inconsistent signature for event type e. Current listeners have type "
              "void() and listener being added has type void(int)");
    EXPECT_EQ(MessageOf<M::ListenerException>([] { M::RemoveListener("e", &OneInt); }),
              "Attempting to remove listener with inconsistent signature for event type e. Current listeners have type "
              "void() and listener being removed has type void(int)");
    // The check comes before any handler runs, so NoArg is not called here; the list below holds
    // only the call from the valid dispatch.
    EXPECT_EQ(MessageOf<M::BroadcastException>([] { M::DispatchEvent("e", 3); }),
              "Broadcasting message \"e\" but listeners have a different signature than the broadcaster.");
    M::DispatchEvent("e");  // the chain is intact
    EXPECT_EQ(calls, (std::vector<std::string>{"noarg"}));

    // Same arity, other type.
    M::AddListener("f", &OneInt);
    // The first 60 characters stop at "signature for e", so this compares the common opening and
    // leaves out the type names.
    EXPECT_EQ(MessageOf<M::ListenerException>([] { M::AddListener("f", &OneFloat); }).substr(0, 60),
              std::string("Attempting to add listener with inconsistent signature for event type f. ").substr(0, 60));
    EXPECT_THROW(M::DispatchEvent("f", 1.5f), M::BroadcastException);
    // Types must match exactly: a long is not converted to the int that the listener takes.
    EXPECT_THROW(M::DispatchEvent("f", 1L), M::BroadcastException);
    M::AddListener("three", &Three);
    // The first two arguments agree and only the third differs, int in place of bool, which is
    // enough to be refused.
    EXPECT_THROW(M::AddListener("three", M::Callback<int, std::string, int>([](int, const std::string&, int) {})),
                 M::ListenerException);
    // Three takes its string by const reference, yet the signature reads std::string: const and
    // reference are dropped.
    EXPECT_EQ(MessageOf<M::ListenerException>([] { M::AddListener("three", &OneInt); }),
              "Attempting to add listener with inconsistent signature for event type three. Current listeners have "
              "type void(int, std::string, bool) and listener being added has type void(int)");
}

TEST_F(MessengerTest, RemovalTakesTheLastOccurrenceAndDropsEmptyEntries) {
    M::RemoveListener("none", &OneInt);  // no entry: nothing at all
    // Kept in a variable because a lambda can only be removed through the same callback; another
    // one wrapped from equal code would not match.
    M::Callback<int> lambda([&](int) { calls.push_back("lambda"); });
    M::AddListener("e", &OneInt);
    M::AddListener("e", lambda);
    M::AddListener("e", &OneInt);
    M::RemoveListener("e", &OneInt);
    M::DispatchEvent("e", 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"int:1", "lambda"}));  // the last OneInt went
    calls.clear();
    // The signature fits, so no exception is raised either.
    M::RemoveListener("e", M::Callback<int>([](int) {}));  // not in the chain: unchanged
    M::RemoveListener("e", lambda);
    M::DispatchEvent("e", 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"int:2"}));
    EXPECT_TRUE(M::HasEventListener("e"));
    // Taking out the last listener removes the name itself, and with it the fixed signature.
    M::RemoveListener("e", &OneInt);
    EXPECT_FALSE(M::HasEventListener("e"));
    M::DispatchEvent("e", 2.0);  // no entry any more: no signature check
}

TEST_F(MessengerTest, BoundMethodsCompareByObjectAndMethod) {
    struct Target {
        int hits = 0;
        void On(int v) { hits += v; }
    } a, b;
    // Each Bind makes a new callback, but two of them are equal when object and method agree. The
    // removal therefore finds the listener of a and leaves that of b, though both use the same
    // method.
    M::AddListener("e", M::Callback<int>::Bind(&a, &Target::On));
    M::AddListener("e", M::Callback<int>::Bind(&b, &Target::On));
    M::RemoveListener("e", M::Callback<int>::Bind(&a, &Target::On));
    M::DispatchEvent("e", 5);
    EXPECT_EQ(a.hits, 0);
    EXPECT_EQ(b.hits, 5);
}

TEST_F(MessengerTest, DispatchUsesTheChainAsItStood) {
    // The first handler changes the chain while it is being dispatched. The running dispatch still
    // calls second and does not call added. On the next dispatch second is already gone, so its
    // removal does nothing.
    M::Callback<> second([&] { calls.push_back("second"); });
    M::Callback<> added([&] { calls.push_back("added"); });
    M::AddListener("e", M::Callback<>([&] {
                       calls.push_back("first");
                       M::RemoveListener("e", second);
                       M::AddListener("e", added);
                   }));
    M::AddListener("e", second);
    M::DispatchEvent("e");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    M::DispatchEvent("e");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));  // the second added one waits for the next
}

TEST_F(MessengerTest, HandlerExceptionEndsTheDispatch) {
    // The exception passes through to the dispatching code, and the listeners after this one are
    // not called.
    M::AddListener("e", M::Callback<>([] { throw std::runtime_error("boom"); }));
    M::AddListener("e", &NoArg);
    EXPECT_THROW(M::DispatchEvent("e"), std::runtime_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessengerTest, CleanupKeepsPermanentNames) {
    // The mark belongs to the name, not to an entry, so it can be set before any listener exists.
    // Cleanup does not use it up, as the second call below shows.
    M::MarkAsPermanent("keep");  // before any handler
    M::AddListener("keep", &NoArg);
    M::AddListener("drop", &OneInt);
    M::AddListener("drop2", &NoArg);
    M::Cleanup();
    EXPECT_TRUE(M::HasEventListener("keep"));
    EXPECT_FALSE(M::HasEventListener("drop"));
    EXPECT_FALSE(M::HasEventListener("drop2"));
    M::DispatchEvent("keep");
    EXPECT_EQ(calls, (std::vector<std::string>{"noarg"}));
    M::Cleanup();
    EXPECT_TRUE(M::HasEventListener("keep"));
}

TEST_F(MessengerTest, PrintEventTableLayout) {
    M::AddListener("a", &NoArg);
    M::AddListener("b", &Three);
    // Captures from here on, so the list holds just the lines of the table: a heading, one line
    // per event and a closing line break.
    LogCapture cap;
    M::PrintEventTable();
    EXPECT_EQ(cap.Texts(), (std::vector<std::string>{"\t\t\t=== MESSENGER PrintEventTable ===", "\t\t\ta\t\tvoid()",
                                                     "\t\t\tb\t\tvoid(int, std::string, bool)", "\n"}));
}

TEST_F(MessengerTest, HelperSurvivesScenesAndCleansWhenDisabled) {
    engine.RegisterScene("next", [](Engine&) {});
    M::AddListener("e", &NoArg);
    engine.LoadScene("next");
    // The scene change is given a step to happen; the helper object and the table must both
    // outlast it.
    engine.Step();
    GameObject* helper = engine.Find("MessengerHelper");
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(M::HasEventListener("e"));
    // The table is emptied within this call, without another step.
    helper->SetActive(false);
    EXPECT_FALSE(M::HasEventListener("e"));
}

TEST(MessengerEngines, ANewEngineIsAFreshBus) {
    Log::SetConsoleEnabled(false);
    {
        // A plain TEST, because the engines' lifetimes are the subject. NoArg is only registered
        // and never dispatched, since g_calls is null without the fixture.
        Engine e;
        M::AddListener("e", &NoArg);
    }
    Engine e2;
    EXPECT_FALSE(M::HasEventListener("e"));
}

// An empty handler would crash the first dispatch: every way of making one is refused,
// and the name's entry stays as it was.
TEST_F(MessengerTest, EmptyHandlersAreRefused) {
    const std::string refused = "Attempting to add an empty listener for event type e";
    // The pointer is null but typed, so the argument list can still be deduced from it.
    void (*none)(int) = nullptr;
    EXPECT_EQ(MessageOf<M::ListenerException>([&] { M::AddListener("e", none); }), refused);
    EXPECT_EQ(MessageOf<M::ListenerException>([] { M::AddListener<int>("e", M::Callback<int>()); }), refused);
    // This empty function has another signature than the callback, so its emptiness must survive
    // the conversion for the check to see it.
    std::function<void(const int&)> empty;
    EXPECT_EQ(MessageOf<M::ListenerException>([&] { M::AddListener<int>("e", M::Callback<int>(empty)); }), refused);
    EXPECT_FALSE(M::HasEventListener("e"));
    M::AddListener("e", &OneInt);
    // Refusal on a name that already has a listener must leave the chain as it was, which the
    // dispatch confirms.
    EXPECT_THROW(M::AddListener("e", none), M::ListenerException);
    M::DispatchEvent("e", 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"int:3"}));
}

// A kept handle follows every change of the table as a dispatch by name does:
// an entry made after the handle, entries removed and made again, cleanup,
// another engine, and the signature check.
TEST_F(MessengerTest, HandleDispatchFollowsTableChanges) {
    const M::EventHandle e("e");
    M::DispatchEvent(e, 1);  // no entry yet: nothing
    M::AddListener("e", &OneInt);
    M::AddListener("other", &NoArg);  // another entry made: the handle's stays valid
    M::DispatchEvent(e, 1);
    M::AddListener("e", M::Callback<int>([&](int v) { calls.push_back("lambda:" + std::to_string(v)); }));
    M::DispatchEvent(e, 2);  // the replaced chain, through the kept slot
    EXPECT_EQ(calls, (std::vector<std::string>{"int:1", "int:2", "lambda:2"}));
    // A kept handle does not get round the signature check.
    EXPECT_NE(MessageOf<M::BroadcastException>([&] { M::DispatchEvent(e, 2.0f); }), "<nothing raised>");

    calls.clear();
    M::Cleanup();  // the entry goes
    M::DispatchEvent(e, 3);
    M::AddListener("e", &OneInt);  // made again
    M::DispatchEvent(e, 4);
    M::RemoveListener("e", &OneInt);  // the last listener: the entry goes again
    M::AddListener("e", &OneFloat);   // now with another signature
    M::DispatchEvent(e, 5.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"int:4", "float"}));

    calls.clear();
    {
        // While this engine lives, the same handle works on its table. The float listener of the
        // outer engine is therefore not called, and the name is free to take an int listener.
        Engine other;  // a fresh bus: the handle finds nothing there
        M::DispatchEvent(e, 5.0f);
        M::AddListener("e", &OneInt);
        M::DispatchEvent(e, 6);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"int:6"}));
}
