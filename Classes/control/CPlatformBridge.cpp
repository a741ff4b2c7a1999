#include "control/CPlatformBridge.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

#include "Cmd.h"
#include "config/CGameCfg.h"
#include "control/CGameControl.h"
#include "control/CModelLock.h"
#include "control/CScreenCapture.h"
#include "engine/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/MainThread.h"

namespace {

constexpr const char* kStringArg = "(Ljava/lang/String;)V";
constexpr const char* kIntArg = "(I)V";

std::mutex g_hostMutex;
std::string g_qihooHost = CPlatformBridge::kDefaultQihooHost;

using SharedJson = std::shared_ptr<cJSON>;

// Parses a host text; null (logged) when it is not a JSON object.
SharedJson parseHostJson(const char* native, const std::string& json) {
    cJSON* parsed = cJSON_ParseWithLength(json.data(), json.size());
    if (parsed == nullptr || !cJSON_IsObject(parsed)) {
        cJSON_Delete(parsed);
        engine::log("%s: the host's text is not a JSON object; dropped", native);
        return nullptr;
    }
    return SharedJson(parsed, cJSON_Delete);
}

// Hands a parsed object over as a UI message of its own (the queue deletes it).
UIMsgPtr ownCopy(const cJSON* obj) {
    return UIMsgPtr(cJSON_Duplicate(obj, 1));
}

bool numberAt(const cJSON* obj, const char* key, double* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (!cJSON_IsNumber(item)) return false;
    if (out) *out = item->valuedouble;
    return true;
}

void addNumber(cJSON* obj, const char* key, double value) {
    cJSON_AddItemToObject(obj, key, cJSON_CreateNumber(value));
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
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring)
                                                     : std::string();
}

bool CPlatformBridge::isUIMsg(const cJSON* obj) {
    return cJSON_IsObject(obj) && numberAt(obj, "cmd", nullptr) && numberAt(obj, "err", nullptr);
}

// ---- natives ----

void CPlatformBridge::onCppSignIn(const std::string& json) {
    SharedJson msg = parseHostJson("onCppSignIn", json);
    if (!msg) return;
    if (!isUIMsg(msg.get())) {
        engine::log("onCppSignIn: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    engine::runOnMainThread([msg] { signIn(*CGameControl::instance(), msg.get()); });
}

void CPlatformBridge::signIn(CGameControl& control, cJSON* msg) {
    double err = 0;
    numberAt(msg, "err", &err);
    if (err == 0) control.setPlatformUser(textOf(msg, "nickname"), textOf(msg, "avatar"));
    control.pushUIMsg(kQidLaunch, ownCopy(msg));
}

void CPlatformBridge::onCppSignInQihoo(const std::string& json, bool leaveLobby) {
    SharedJson msg = parseHostJson("onCppSignInQihoo", json);
    if (!msg) return;
    double err = 0;
    if (!numberAt(msg.get(), "err", &err) || (err != 0 && !isUIMsg(msg.get()))) {
        engine::log("onCppSignInQihoo: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    engine::runOnMainThread(
        [msg, leaveLobby] { signInQihoo(*CGameControl::instance(), msg.get(), leaveLobby); });
}

void CPlatformBridge::signInQihoo(CGameControl& control, cJSON* msg, bool leaveLobby) {
    double err = 0;
    numberAt(msg, "err", &err);
    if (err != 0) {
        control.pushUIMsg(kQidLaunch, ownCopy(msg));
        return;
    }
    if (leaveLobby && control.currentScene() == kQidWorld)
        control.pushUIMsg(kQidWorld, CGameControl::createUIMsg(uicmd::kLeaveLobby, 0));

    engine::HttpRequest request;
    request.url = qihooUserUrl(textOf(msg, "access_token"));
    request.method = engine::HttpRequest::Method::Get;
    request.done = [](const engine::HttpResponse& response) {
        // The address carries the token: it is never logged here.
        if (!response.succeeded) {
            engine::log("qihoo user info: request failed (%ld)", response.responseCode);
            return;
        }
        UIMsgPtr body(cJSON_ParseWithLength(response.body.data(), response.body.size()));
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(body.get(), "id");
        if (!cJSON_IsObject(body.get()) || !cJSON_IsString(id) || id->valuestring == nullptr) {
            engine::log("qihoo user info: the answer has no string \"id\"; ignored");
            return;
        }
        CGameControl& control = *CGameControl::instance();
        UIMsgPtr ui = CGameControl::createUIMsg(uicmd::kPlatformSignIn, 0);
        addNumber(ui.get(), "cid", CGameCfg::intValue(CGameCfg::instance()->sys(), "channel"));
        cJSON_AddItemToObject(ui.get(), "openid", cJSON_CreateString(id->valuestring));
        control.pushUIMsg(kQidLaunch, std::move(ui));
        control.setPlatformUser(textOf(body.get(), "nick"), textOf(body.get(), "avatar"));
        cppSetUsrInfo(response.body);
    };
    engine::HttpClient::getInstance()->send(std::move(request));
}

void CPlatformBridge::onCppSignOut(const std::string& json) {
    SharedJson msg = parseHostJson("onCppSignOut", json);
    if (!msg) return;
    if (!isUIMsg(msg.get())) {
        engine::log("onCppSignOut: no numeric \"cmd\" and \"err\"; dropped");
        return;
    }
    engine::runOnMainThread(
        [msg] { CGameControl::instance()->pushUIMsg(kQidWorld, ownCopy(msg.get())); });
}

void CPlatformBridge::onCppPay(const std::string& json) {
    SharedJson msg = parseHostJson("onCppPay", json);
    if (!msg) return;
    double saved = 0;
    numberAt(msg.get(), "realSaveNum", &saved);
    const int add = saved >= 1 && saved < 2147483647.0 ? static_cast<int>(saved) : 0;
    engine::runOnMainThread([json, add] {
        postPayCallback(json, "get balance m :%d");
        if (add <= 0) return;
        CGameControl& control = *CGameControl::instance();
        {
            // Shown at once; the server's next base data is what counts.
            CModelLock lock;
            control.role().setTickets(control.role().tickets() + add);
        }
        control.pushUpdateBaseDataMsg(0, add);
    });
}

void CPlatformBridge::onCppExpend(const std::string& json) {
    engine::runOnMainThread([json] { postPayCallback(json, "expend balance m :%d"); });
}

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
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_qihooHost;
}

std::string CPlatformBridge::qihooUserUrl(const std::string& accessToken) {
    // The token must not be able to add parameters of its own.
    std::string token;
    if (char* escaped =
            curl_easy_escape(nullptr, accessToken.data(), static_cast<int>(accessToken.size()))) {
        token = escaped;
        curl_free(escaped);
    }
    return qihooHost() + kQihooPath + "?access_token=" + token + "&fields=id,name,avatar,sex,nick";
}
