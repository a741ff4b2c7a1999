// Test-only natives (tolv/test/Probe) that look into the core loaded in the JVM: its UI queues,
// its models, and the calls it makes to the host. Linked against the core's shared library, so
// they see the same singletons as the natives under test.
#include <jni.h>

#include <cjson/cJSON.h>

#include <memory>
#include <mutex>
#include <string>

#include "Cmd.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/CPlatformBridge.h"
#include "engine/platform/MainThread.h"
#include "net/CClient.h"

namespace {

// A null string becomes "". The text is copied before the release, since the JVM's buffer may not
// be used afterwards. If the JVM cannot supply the characters, the result is also "" and a Java
// exception is pending.
std::string utf8(JNIEnv* env, jstring s) {
    if (s == nullptr) return "";
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) return "";
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

// NewStringUTF stops at the first zero byte, so text after an embedded one would be lost.
jstring java(JNIEnv* env, const std::string& s) {
    return env->NewStringUTF(s.c_str());
}

CGameControl& control() {
    return *CGameControl::instance();
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_tolv_test_Probe_takeUIMsg(JNIEnv* env, jclass, jint qid) {
    // The count is checked first because taking from an empty queue would change the current
    // scene. Null therefore means a bad id or nothing queued.
    if (qid < 0 || qid >= kQidCount || control().queuedCount(qid) == 0) return nullptr;
    CUIMsg msg = control().checkSceneMsg(static_cast<SCENE_MSG_QID>(qid));
    if (!msg) return nullptr;
    return java(env, msg.print());
}

JNIEXPORT void JNICALL Java_tolv_test_Probe_setCurrentScene(JNIEnv*, jclass, jint qid) {
    // Taking from an empty queue makes it the current scene.
    if (qid >= 0 && qid < kQidCount && control().queuedCount(qid) == 0)
        control().checkSceneMsg(static_cast<SCENE_MSG_QID>(qid));
}

JNIEXPORT jstring JNICALL Java_tolv_test_Probe_platformNickname(JNIEnv* env, jclass) {
    return java(env, control().platformNickname());
}

JNIEXPORT jstring JNICALL Java_tolv_test_Probe_platformAvatar(JNIEnv* env, jclass) {
    return java(env, control().platformAvatar());
}

JNIEXPORT jint JNICALL Java_tolv_test_Probe_tickets(JNIEnv*, jclass) {
    // Held until the return value has been read, so the lock covers the whole access.
    CModelLock lock;
    return control().role().tickets();
}

JNIEXPORT void JNICALL Java_tolv_test_Probe_setTickets(JNIEnv*, jclass, jint tickets) {
    CModelLock lock;
    control().role().setTickets(tickets);
}

JNIEXPORT void JNICALL Java_tolv_test_Probe_setQihooHost(JNIEnv* env, jclass, jstring host) {
    CPlatformBridge::setQihooHost(utf8(env, host));
}

JNIEXPORT void JNICALL Java_tolv_test_Probe_callHost(JNIEnv* env, jclass, jstring method,
                                                     jstring arg) {
    const std::string m = utf8(env, method);
    const std::string a = utf8(env, arg);
    // Both strings are converted beforehand and captured by value: the task may run after this
    // call has returned, and env is valid only on the calling thread. A name that matches no line
    // below does nothing.
    engine::runOnMainThread([m, a] {
        if (m == "sdkSavePlayerInfo") control().sdkSavePlayerInfo(a.c_str());
        if (m == "cppSignIn") CPlatformBridge::cppSignIn(a);
        if (m == "cppSignOut") CPlatformBridge::cppSignOut();
        if (m == "cppPay") CPlatformBridge::cppPay(a);
        // The argument must start with a number that fits an int, otherwise std::stoi throws
        // inside the task.
        if (m == "expendBalance") CPlatformBridge::expendBalance(std::stoi(a));
        if (m == "updateBalance") CPlatformBridge::updateBalance(std::stoi(a));
        if (m == "cppSetUsrInfo") CPlatformBridge::cppSetUsrInfo(a);
    });
}

JNIEXPORT void JNICALL Java_tolv_test_Probe_startUpgrade(JNIEnv* env, jclass, jstring info) {
    static std::once_flag started;
    // Later calls skip the start and just replace the launch info and push another command. A call
    // racing with the first waits until the start is done.
    std::call_once(started, [] {
        control().init();
        CClient::instance().start();
    });
    const std::string text = utf8(env, info);
    // Set before the push, so the info is in place when the command gets handled.
    control().setLaunchInfo(CUIMsg::parse(text));
    auto msg = std::make_unique<cmsg>();
    msg->cmd = cmd::kUpgradeApk;
    CClient::instance().pushMsg(std::move(msg));
}

JNIEXPORT jstring JNICALL Java_tolv_test_Probe_md5(JNIEnv* env, jclass, jbyteArray data) {
    const jsize n = env->GetArrayLength(data);
    // Sized up front because the region call copies straight into it. Being a copy, it needs no
    // release, and zero bytes survive, unlike in utf8.
    std::string bytes(static_cast<std::size_t>(n), '\0');
    env->GetByteArrayRegion(data, 0, n, reinterpret_cast<jbyte*>(bytes.data()));
    return java(env, CClient::makeMD5(bytes, false));
}

}  // extern "C"
