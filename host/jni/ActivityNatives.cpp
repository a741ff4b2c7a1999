// The native methods of the host activity (tolv/host/Activity), over the core's bridge.
#include <jni.h>

#include <string>
#include <vector>

#include "control/CPlatformBridge.h"
#include "engine/Log.h"

namespace {

// The UTF-8 text of a Java string; the JNI copy is released before returning.
std::string utf8(JNIEnv* env, jstring s) {
    if (s == nullptr) return "";
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) {
        env->ExceptionClear();
        return "";
    }
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignIn(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppSignIn(utf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignInQihoo(JNIEnv* env, jclass, jstring json,
                                                                jint leaveLobby) {
    CPlatformBridge::onCppSignInQihoo(utf8(env, json), leaveLobby != 0);
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignOut(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppSignOut(utf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppPay(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppPay(utf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppExpend(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppExpend(utf8(env, json));
}

JNIEXPORT jbyteArray JNICALL Java_tolv_host_Activity_onScreencapture(JNIEnv* env, jclass) {
    const std::vector<unsigned char> png = CPlatformBridge::onScreencapture();
    jbyteArray out = env->NewByteArray(static_cast<jsize>(png.size()));
    if (out == nullptr) {
        engine::log("onScreencapture: no memory for %zu bytes", png.size());
        return nullptr;
    }
    if (!png.empty())
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(png.size()),
                                reinterpret_cast<const jbyte*>(png.data()));
    return out;
}

}  // extern "C"
