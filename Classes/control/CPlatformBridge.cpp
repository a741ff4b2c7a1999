/*
 * Connects the game with its Java host in both directions. Most natives parse and check the host's
 * JSON on the calling thread and then hand the work to the main thread, where messages are queued
 * and the role is changed. A 360 sign-in takes one more step: its token fetches the user
 * information over HTTP, and the answer becomes an ordinary platform sign-in message. Payment
 * texts are forwarded to the game's own server. Calls towards the host are static void Java
 * methods found by name and signature.
 */
#include "control/CPlatformBridge.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CScreenCapture.h"
#include "engine/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/MainThread.h"

namespace {

// JNI signatures: one String or one int as argument, void as result. They must match the Java
// declarations exactly, or the method is not found.
constexpr const char* kStringArg = "(Ljava/lang/String;)V";
constexpr const char* kIntArg = "(I)V";

// Guards g_qihooHost, which is reached only through setQihooHost() and qihooHost().
std::mutex g_hostMutex;
std::string g_qihooHost = CPlatformBridge::kDefaultQihooHost;

// Shared so that the main-thread task that takes it stays copyable.
using SharedMsg = std::shared_ptr<const CUIMsg>;

// Parses a host text; null (logged) when it is not a JSON object.
SharedMsg parseHostJson(const char* native, const std::string& json) {
    CUIMsg parsed = CUIMsg::parse(json);
    if (!cJSON_IsObject(parsed.json())) {
        engine::log("%s: the host's text is not a JSON object; dropped", native);
        return nullptr;
    }
    return std::make_shared<const CUIMsg>(std::move(parsed));
}

std::string domain() {
    return CGameCfg::strValue(CGameCfg::instance()->sys(), "domain");
}

bool callString(const char* method, const std::string& arg) {
    return engine::JavaBridge::callStaticVoidMethod(CGameControl::kHostClass, method, kStringArg,
                                                    {arg});
}

bool callInt(const char* method, int arg) {
    return engine::JavaBridge::callStaticVoidMethod(CGameControl::kHostClass, method, kIntArg,
                                                    {arg});
}

}  // namespace

std::string CPlatformBridge::textOf(const cJSON* obj, const char* key) {
    return json::textOr(obj, key);
}

// The test for host messages that are passed on to a scene's queue unchanged, where both numbers
// are expected.
bool CPlatformBridge::isUIMsg(const cJSON* obj) {
    return cJSON_IsObject(obj) && json::i32(obj, "cmd") && json::i32(obj, "err");
}

// ---- natives ----

void CPlatformBridge::onCppSignIn(const std::string& json) {
    SharedMsg msg = parseHostJson("onCppSignIn", json);
    if (!msg) return;
    if (!isUIMsg(msg->json())) {
        engine::log("onCppSignIn: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    // The task holds the parsed message by shared pointer, so it does not depend on anything of
    // the caller's when it runs later.
    engine::runOnMainThread([msg] { signIn(*CGameControl::instance(), *msg); });
}

void CPlatformBridge::signIn(CGameControl& control, const CUIMsg& msg) {
    // Only a successful sign-in replaces the stored name and avatar. The message itself is queued
    // either way, so the launch scene also learns of a failure.
    if (msg.err() == 0) control.setPlatformUser(msg.getText("nickname"), msg.getText("avatar"));
    control.pushUIMsg(kQidLaunch, msg.clone());
}

void CPlatformBridge::onCppSignInQihoo(const std::string& json, bool leaveLobby) {
    SharedMsg msg = parseHostJson("onCppSignInQihoo", json);
    if (!msg) return;
    const std::optional<int> err = msg->err();
    // A success needs no cmd, because signInQihoo() only takes the token from it and later builds
    // its own message. A failure is forwarded as it is and needs both numbers: {"err":0} passes,
    // {"err":5} is dropped.
    if (!err || (*err != 0 && !isUIMsg(msg->json()))) {
        engine::log("onCppSignInQihoo: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    engine::runOnMainThread(
        [msg, leaveLobby] { signInQihoo(*CGameControl::instance(), *msg, leaveLobby); });
}

void CPlatformBridge::signInQihoo(CGameControl& control, const CUIMsg& msg, bool leaveLobby) {
    if (msg.err() != 0) {
        control.pushUIMsg(kQidLaunch, msg.clone());
        return;
    }
    // Tells the lobby to leave, and only if it is the current scene. It is queued before the
    // request is sent, so it does not wait for the user information.
    if (leaveLobby && control.currentScene() == kQidWorld)
        control.pushUIMsg(kQidWorld, CGameControl::createUIMsg(uicmd::kLeaveLobby, 0));

    engine::HttpRequest request;
    request.url = qihooUserUrl(msg.getText("access_token"));
    request.method = engine::HttpRequest::Method::Get;
    // Captures nothing: the answer may arrive after this function has returned, so the callback
    // fetches the control again and does not rely on the reference or on msg.
    request.done = [](const engine::HttpResponse& response) {
        // The address carries the token: it is never logged here.
        if (!response.succeeded) {
            engine::log("qihoo user info: request failed (%ld)", response.responseCode);
            return;
        }
        const json::Ptr body = json::parse(response.body);
        // The id has to be a string because it becomes the openid; an answer without one signs
        // nobody in.
        const std::optional<std::string> id = json::text(body.get(), "id");
        if (!id) {
            engine::log("qihoo user info: the answer has no string \"id\"; ignored");
            return;
        }
        CGameControl& control = *CGameControl::instance();
        CUIMsg ui = CGameControl::createUIMsg(uicmd::kPlatformSignIn, 0);
        // The channel comes from the game's own configuration, not from the answer.
        ui.setInt("cid", CGameCfg::intValue(CGameCfg::instance()->sys(), "channel"));
        ui.setText("openid", *id);
        control.pushUIMsg(kQidLaunch, std::move(ui));
        control.setPlatformUser(json::textOr(body.get(), "nick"),
                                json::textOr(body.get(), "avatar"));
        // The host gets the answer's full text, including requested fields that are not read here,
        // such as sex.
        cppSetUsrInfo(response.body);
    };
    engine::HttpClient::getInstance()->send(std::move(request));
}

void CPlatformBridge::onCppSignOut(const std::string& json) {
    SharedMsg msg = parseHostJson("onCppSignOut", json);
    if (!msg) return;
    if (!isUIMsg(msg->json())) {
        engine::log("onCppSignOut: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    engine::runOnMainThread(
        [msg] { CGameControl::instance()->pushUIMsg(kQidWorld, msg->clone()); });
}

void CPlatformBridge::onCppPay(const std::string& json) {
    SharedMsg msg = parseHostJson("onCppPay", json);
    if (!msg) return;
    // A missing amount, or one outside the range, becomes 0, which the task below takes as nothing
    // to add.
    const int add =
        static_cast<int>(json::integer(msg->json(), "realSaveNum", 1, 2147483646).value_or(0));
    // The server gets the host's original text whatever the amount is. With realSaveNum 30 the
    // text is posted, 30 tickets are added and the lobby is told; with 0 or -5 only the posting
    // happens.
    engine::runOnMainThread([json, add] {
        postPayCallback(json, "get balance m :%d");
        if (add <= 0) return;
        CGameControl& control = *CGameControl::instance();
        // Shown at once; the server's next base data is what counts.
        control.role().update([add](RoleRecord& r) { r.tickets += add; });
        control.pushUpdateBaseDataMsg(0, add);
    });
}

// Forwards the text unparsed and changes nothing in the model.
void CPlatformBridge::onCppExpend(const std::string& json) {
    engine::runOnMainThread([json] { postPayCallback(json, "expend balance m :%d"); });
}

// logFormat is kept as a bare pointer until the request has finished, so it must be a string
// literal or live as long, and it must take exactly one int. The response is only logged, as 1 or
// 0, and a failed post is not repeated.
void CPlatformBridge::postPayCallback(const std::string& json, const char* logFormat) {
    engine::HttpRequest request;
    request.url = domain() + kPayCallbackPath;
    request.method = engine::HttpRequest::Method::Post;
    request.body = json;
    request.done = [logFormat](const engine::HttpResponse& response) {
        engine::log(logFormat, response.succeeded ? 1 : 0);
    };
    engine::HttpClient::getInstance()->send(std::move(request));
}

// Runs directly on the calling thread, unlike the other natives, because the host waits for the
// bytes as the return value.
std::vector<unsigned char> CPlatformBridge::onScreencapture() {
    return CScreenCapture::instance().capture();
}

// ---- static methods of the host ----

void CPlatformBridge::cppSignIn(const std::string& buttonName) {
    callString("cppSignIn", buttonName);
}

void CPlatformBridge::cppSignOut() {
    engine::JavaBridge::callStaticVoidMethod(CGameControl::kHostClass, "cppSignOut", "()V");
}

void CPlatformBridge::cppPay(const std::string& json) {
    callString("cppPay", json);
}

void CPlatformBridge::expendBalance(int itemid) {
    callInt("expendBalance", itemid);
}

void CPlatformBridge::updateBalance(int roleid) {
    callInt("updateBalance", roleid);
}

// CInstallerDownload::run() calls this from the thread it downloads on, so it is not limited to
// the main thread.
void CPlatformBridge::cppInstallApk(const std::string& path) {
    callString("cppInstallApk", path);
}

void CPlatformBridge::cppSetUsrInfo(const std::string& text) {
    callString("cppSetUsrInfo", text);
}

// ---- the 360 user-information address ----

void CPlatformBridge::setQihooHost(const std::string& host) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_qihooHost = host;
}

std::string CPlatformBridge::qihooHost() {
    // Returns a copy made under the lock, so a later setQihooHost() cannot change the text while
    // the caller is using it.
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_qihooHost;
}

std::string CPlatformBridge::qihooUserUrl(const std::string& accessToken) {
    // The token must not be able to add parameters of its own.
    std::string token;
    // Percent-encodes the token, so "a&b=c" becomes "a%26b%3Dc" and stays one value. The result is
    // allocated by libcurl and has to go back through curl_free. If the allocation fails, the
    // address is built with an empty token.
    if (char* escaped =
            curl_easy_escape(nullptr, accessToken.data(), static_cast<int>(accessToken.size()))) {
        token = escaped;
        curl_free(escaped);
    }
    // signInQihoo() reads id, nick and avatar from the answer, so these must stay in the list of
    // fields.
    return qihooHost() + kQihooPath + "?access_token=" + token + "&fields=id,name,avatar,sex,nick";
}
