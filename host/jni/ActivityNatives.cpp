// The native methods of the host activity (tolv/host/Activity), over the core's bridge.
#include <jni.h>

#include <string>
#include <vector>

#include "JniUtf8.h"
#include "control/CPlatformBridge.h"
#include "engine/Log.h"

extern "C" {

// The text is copied into a std::string before the bridge sees it, so nothing past this call
// depends on the Java reference; a null string arrives as an empty one.
JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignIn(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppSignIn(jniUtf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignInQihoo(JNIEnv* env, jclass, jstring json,
                                                                jint leaveLobby) {
    // The Java flag comes as an int: 0 becomes false and every other value, negative ones
    // included, becomes true.
    CPlatformBridge::onCppSignInQihoo(jniUtf8(env, json), leaveLobby != 0);
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppSignOut(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppSignOut(jniUtf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppPay(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppPay(jniUtf8(env, json));
}

JNIEXPORT void JNICALL Java_tolv_host_Activity_onCppExpend(JNIEnv* env, jclass, jstring json) {
    CPlatformBridge::onCppExpend(jniUtf8(env, json));
}

JNIEXPORT jbyteArray JNICALL Java_tolv_host_Activity_onScreencapture(JNIEnv* env, jclass) {
    const std::vector<unsigned char> png = CPlatformBridge::onScreencapture();
    jbyteArray out = env->NewByteArray(static_cast<jsize>(png.size()));
    // A failed allocation leaves an OutOfMemoryError pending in the JVM, which is thrown in the
    // Java caller once this returns.
    if (out == nullptr) {
        engine::log("onScreencapture: no memory for %zu bytes", png.size());
        return nullptr;
    }
    // An empty capture skips the copy and yields a zero-length array, which Java can tell from the
    // null of a failed allocation.
    if (!png.empty())
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(png.size()),
                                reinterpret_cast<const jbyte*>(png.data()));
    return out;
}

}  // extern "C"
