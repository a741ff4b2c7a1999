// The bridge against a real JVM created in this process, calling a small Java class.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <thread>

#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"

// Declared here so that jvm() can call it by hand: a JVM started with JNI_CreateJavaVM does not
// call the JNI_OnLoad of code linked into the program.
extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace {

using engine::JavaBridge;
constexpr const char* kProbe = "tolv/probe/BridgeProbe";
constexpr const char* kString = "(Ljava/lang/String;)V";

// One JVM for the whole program (a JVM cannot be destroyed and made again in one process).
JavaVM* jvm() {
    // The lambda runs once, on the first call. A null result is kept too, so a failed start is not
    // tried again and each test of the fixture fails in SetUp.
    static JavaVM* vm = [] {
        // The options hold bare pointers into this string, so it has to live until
        // JNI_CreateJavaVM returns.
        std::string classPath = std::string("-Djava.class.path=") + TOLV_JAVA_CLASSES;
        JavaVMOption options[2];
        options[0].optionString = const_cast<char*>(classPath.c_str());
        options[1].optionString = const_cast<char*>("-Xrs");  // leave process signals to us
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = 2;
        args.options = options;
        JavaVM* made = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&made, reinterpret_cast<void**>(&env), &args) != JNI_OK) return made;
        // The library's own entry point stores the VM, as when the host loads it.
        if (JNI_OnLoad(made, nullptr) != JNI_VERSION_1_6) return static_cast<JavaVM*>(nullptr);
        return made;
    }();
    return vm;
}

class JavaBridgeJvm : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use jvm() without
    // checking it.
    void SetUp() override { ASSERT_NE(jvm(), nullptr) << "no JVM"; }
};

// Fetches the probe class's record of calls as text. The expectations below count on each fetch
// starting a new record.
std::string takeCalls() {
    JNIEnv* env = nullptr;
    // GetEnv does not attach a thread; it gives an environment only on one that is already
    // attached, such as the thread that created the JVM. Call this helper from there.
    jvm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    jclass cls = env->FindClass(kProbe);
    jmethodID take = env->GetStaticMethodID(cls, "takeCalls", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(env->CallStaticObjectMethod(cls, take));
    const char* utf = env->GetStringUTFChars(s, nullptr);
    // Copied before the release below, after which utf is no longer valid.
    std::string out(utf);
    env->ReleaseStringUTFChars(s, utf);
    // This code was not called from Java, so no return to Java frees the local references; without
    // these deletes they would pile up over the tests.
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return out;
}

TEST_F(JavaBridgeJvm, OnLoadStoresTheVm) {
    EXPECT_EQ(JavaBridge::javaVM(), jvm());
}

TEST_F(JavaBridgeJvm, CallsReachJavaWithTheirArguments) {
    // Drops whatever earlier tests left behind, since all tests share one JVM.
    takeCalls();
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "text", kString,
                                                 {std::string("{\"nick\":\"ünï\"}")}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "number", "(I)V", {-42}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "both", "(Ljava/lang/String;I)V",
                                                 {std::string("a"), 7}));
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "none", "()V"));
    EXPECT_EQ(takeCalls(), "text({\"nick\":\"ünï\"});number(-42);both(a,7);none();");
}

TEST_F(JavaBridgeJvm, MissingClassOrMethodIsSkippedSilently) {
    engine::LogCapture logs;
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod("tolv/probe/Nothing", "text", kString,
                                                  {std::string("x")}));
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kProbe, "absent", kString, {std::string("x")}));
    // The method exists, but with a String parameter. JNI looks a method up by name and signature
    // together, so this one is missing as well.
    EXPECT_FALSE(JavaBridge::callStaticVoidMethod(kProbe, "text", "(I)V", {1}));
    EXPECT_EQ(logs.text(), "");
    // Nothing is left pending in the VM: the next call works.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "none", "()V"));
    EXPECT_EQ(takeCalls(), "none();");
}

TEST_F(JavaBridgeJvm, JavaExceptionIsLoggedAndCleared) {
    engine::LogCapture logs;
    // True means that the Java method was reached, not that it finished: this one throws, and the
    // exception shows up only in the log.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "fail", "()V"));
    EXPECT_TRUE(logs.contains("fail")) << logs.text();
    // Works only if the exception was cleared, because JNI allows very few calls while one is
    // pending.
    EXPECT_TRUE(JavaBridge::callStaticVoidMethod(kProbe, "none", "()V"));
    EXPECT_EQ(takeCalls(), "none();");
}

TEST_F(JavaBridgeJvm, WorksFromAThreadTheJvmHasNotSeen) {
    takeCalls();
    bool ok = false;
    std::thread t([&] {
        ok = JavaBridge::callStaticVoidMethod(kProbe, "number", "(I)V", {5});
        // The second call runs on the same thread in whatever state the first left it. "&& ok"
        // keeps a failure of the first call from being overwritten.
        ok = JavaBridge::callStaticVoidMethod(kProbe, "number", "(I)V", {6}) && ok;
    });
    // After the join, ok can be read without a lock, and both calls are already in the record.
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(takeCalls(), "number(5);number(6);");
}

}  // namespace
