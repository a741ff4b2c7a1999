/*
 * Exercises JavaBridge in a process without a JVM, where a call is routed to a C++ handler
 * registered under the same class, method name and signature. A call returns true when a handler
 * ran; with no match it returns false without a word, and with arguments that do not fit the
 * signature it returns false and logs. The handlers are shared by the whole process, so the
 * fixture clears them around each test. One table checks the matching of signatures by itself, and
 * the last test changes a handler while other threads call it.
 */
#include "engine/platform/JavaBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace {

using engine::JavaBridge;
using Args = JavaBridge::Args;

constexpr const char* kHost = "tolv/host/Activity";

class JavaBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Once a VM is stored the handlers are no longer what is being tested, so these cases
        // cannot share a process with tests that start a JVM.
        ASSERT_EQ(JavaBridge::javaVM(), nullptr) << "these cases run on the in-process handlers";
        JavaBridge::clearHandlers();
    }
    // The handlers capture locals of the test by reference, so none may stay registered for a
    // later test to call.
    void TearDown() override { JavaBridge::clearHandlers(); }
};

TEST_F(JavaBridgeTest, RegisteredHandlerGetsTheArguments) {
    std::vector<Args> calls;
    // Each handler copies its arguments into the same vector, so the test sees the order of the
    // calls as well as their contents.
    JavaBridge::setHandler(kHost, "cppSetUsrInfo", "(Ljava/lang/String;)V",
                           [&](const Args& a) { calls.push_back(a); });
    JavaBridge::setHandler(kHost, "expendBalance", "(I)V",
                           [&](const Args& a) { calls.push_back(a); });
    JavaBridge::setHandler(kHost, "cppSignOut", "()V", [&](const Args& a) { calls.push_back(a); });

    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kHost, "cppSetUsrInfo", "(Ljava/lang/String;)V",
                                                 {std::string("{\"id\":1}")}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kHost, "expendBalance", "(I)V", {-7}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kHost, "cppSignOut", "()V"));
    // Fatal, because the lines below index the vector.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (Args{std::string("{\"id\":1}")}));
    EXPECT_EQ(calls[1], (Args{-7}));
    EXPECT_TRUE(calls[2].empty());
}

TEST_F(JavaBridgeTest, MissingMethodIsSkippedSilently) {
    // The one registered method. Each case below differs from it in exactly one of the three parts
    // of the key.
    JavaBridge::setHandler(kHost, "cppPay", "(Ljava/lang/String;)V", [](const Args&) {});
    engine::LogCapture logs;
    struct Case {
        const char* cls;
        const char* method;
        const char* sig;
    };
    // Another class, another name, another signature: each is a different method.
    for (Case c :
         {Case{"tolv/host/Other", "cppPay", "(Ljava/lang/String;)V"},
          Case{kHost, "cppPayX", "(Ljava/lang/String;)V"}, Case{kHost, "cppPay", "(I)V"}}) {
        Args args;
        // The arguments are made to fit the signature, so that false can only mean a missing
        // handler. A mismatch would be logged and break the check for an empty log.
        if (std::string(c.sig) == "(I)V") {
            args = {1};
        } else {
            args = {std::string("x")};
        }
        EXPECT_FALSE(JavaBridge::callStaticVoidMethod(c.cls, c.method, c.sig, args))
            << c.cls << "." << c.method << c.sig;
    }
    EXPECT_EQ(logs.text(), "");
}

TEST_F(JavaBridgeTest, RemovedHandlerIsNoLongerCalled) {
    int calls = 0;
    JavaBridge::setHandler(kHost, "cppSignIn", "()V", [&](const Args&) { ++calls; });
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kHost, "cppSignIn", "()V"));
    // Takes the same three parts as setHandler. The count of 1 at the end shows that the second
    // call did not reach the old handler.
    JavaBridge::removeHandler(kHost, "cppSignIn", "()V");
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kHost, "cppSignIn", "()V"));
    EXPECT_EQ(calls, 1);
}

TEST_F(JavaBridgeTest, ArgumentsThatDoNotFitTheSignatureAreRefusedAndLogged) {
    int calls = 0;
    JavaBridge::setHandler(kHost, "updateBalance", "(I)V", [&](const Args&) { ++calls; });
    engine::LogCapture logs;
    // A handler is registered under exactly this key, but the signature wants an int and gets a
    // string. The call is refused before the handler runs, and unlike a missing method it leaves a
    // log line naming the method.
    EXPECT_FALSE(
        JavaBridge::callStaticVoidMethod(kHost, "updateBalance", "(I)V", {std::string("5")}));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(logs.contains("updateBalance")) << logs.text();
}

// Plain TEST without the fixture, since argsMatch is given everything it needs and no handler is
// involved.
TEST(JavaBridgeSignature, ArgumentsMatchTable) {
    const std::string s = "Ljava/lang/String;";
    struct Case {
        std::string sig;
        Args args;
        bool match;
    };
    // The rows cover fitting lists, a wrong count, a wrong type, unsupported return and parameter
    // types, and malformed signatures. In the mixed row, string, int, string must line up with the
    // parameters in that order.
    const Case cases[] = {
        {"()V", {}, true},
        {"(I)V", {3}, true},
        {"(" + s + ")V", {std::string("a")}, true},
        {"(" + s + "I" + s + ")V", {std::string("a"), 1, std::string("b")}, true},
        {"(I)V", {}, false},
        {"()V", {1}, false},
        {"(I)V", {std::string("1")}, false},
        {"(" + s + ")V", {1}, false},
        {"(I)I", {1}, false},  // only void methods
        {"(J)V", {1}, false},  // long is not offered
        {"(Ljava/lang/Object;)V", {std::string("a")}, false},
        {"I)V", {1}, false},
        {"(I", {1}, false},
        {"", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JavaBridge::argsMatch(c.sig, c.args), c.match) << c.sig;
}

TEST_F(JavaBridgeTest, CallsFromManyThreadsWhileHandlersChange) {
    // Atomic because several caller threads may be inside the handler at once.
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // Each round opens a short gap in which the handler exists, so callers meet both states,
        // and may be in a call at the moment of removal.
        for (int i = 0; i < 500; ++i) {
            JavaBridge::setHandler(kHost, "cppInstallApk", "(Ljava/lang/String;)V",
                                   [&](const Args&) { ++calls; });
            JavaBridge::removeHandler(kHost, "cppInstallApk", "(Ljava/lang/String;)V");
        }
        // Registered one last time before stop is set, so that the single call after the joins is
        // sure to find a handler.
        JavaBridge::setHandler(kHost, "cppInstallApk", "(Ljava/lang/String;)V",
                               [&](const Args&) { ++calls; });
        stop = true;
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            while (!stop) {
                // The result is ignored on purpose: true and false are both right, depending on
                // where the changer is.
                JavaBridge::callStaticVoidMethod(kHost, "cppInstallApk", "(Ljava/lang/String;)V",
                                                 {std::string("/tmp/x.apk")});
            }
        });
    }
    // The callers loop until the changer sets stop, so it is joined first.
    changer.join();
    for (auto& c : callers)
        c.join();
    // With all threads joined nobody else can change the count, so the next call must raise it by
    // exactly one.
    int before = calls;
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kHost, "cppInstallApk", "(Ljava/lang/String;)V",
                                                 {std::string("/tmp/x.apk")}));
    EXPECT_EQ(calls, before + 1);
}

}  // namespace
