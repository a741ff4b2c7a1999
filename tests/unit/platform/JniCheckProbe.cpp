// Starts a JVM with -Xcheck:jni, loads the bridge the way a host loads the library and makes
// calls that succeed, throw and miss. The JVM reports every JNI misuse it sees on its output;
// the test reads that output.
#include <jni.h>

#include <cstdio>
#include <string>

#include "engine/platform/JavaBridge.h"

extern "C" jint JNI_OnLoad(JavaVM* vm, void* reserved);

int main() {
    std::string classPath = std::string("-Djava.class.path=") + TOLV_JAVA_CLASSES;
    JavaVMOption options[3];
    options[0].optionString = const_cast<char*>(classPath.c_str());
    options[1].optionString = const_cast<char*>("-Xrs");
    options[2].optionString = const_cast<char*>("-Xcheck:jni");
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = 3;
    args.options = options;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        std::printf("no JVM\n");
        return 2;
    }
    if (JNI_OnLoad(vm, nullptr) != JNI_VERSION_1_6) return 3;

    using engine::JavaBridge;
    const char* probe = "tolv/probe/BridgeProbe";
    int ok = 0;
    ok += JavaBridge::callStaticVoidMethod(probe, "text", "(Ljava/lang/String;)V",
                                           {std::string("x")});
    ok += JavaBridge::callStaticVoidMethod(probe, "both", "(Ljava/lang/String;I)V",
                                           {std::string("a"), 7});
    ok += JavaBridge::callStaticVoidMethod(probe, "none", "()V");
    ok += JavaBridge::callStaticVoidMethod(probe, "fail", "()V");
    ok += JavaBridge::callStaticVoidMethod(probe, "absent", "()V");
    ok += JavaBridge::callStaticVoidMethod("tolv/probe/Nothing", "none", "()V");
    std::printf("calls made %d\n", ok);
    std::fflush(stdout);
    return 0;
}
