#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/Json.h"

class CGameControl;
class CUIMsg;

// The boundary with the host activity, both ways.
//
// In: the native methods (sign-in results, sign-out, payments, the screen capture). They may be
// called on any thread; each one parses its text and hands the work to the engine thread, so
// that the models, the current scene and the HTTP client are only touched where they live. Bad
// JSON is logged and dropped.
//
// Out: the host activity's static methods, called through the engine's Java bridge (a method the
// host does not have is skipped silently).
class CPlatformBridge {
  public:
    // ---- natives: any thread ----
    static void onCppSignIn(const std::string& json);
    static void onCppSignInQihoo(const std::string& json, bool leaveLobby);
    static void onCppSignOut(const std::string& json);
    static void onCppPay(const std::string& json);
    static void onCppExpend(const std::string& json);
    // The current screen as PNG bytes; empty when the capture failed or did not come in time.
    // Never call it on the engine thread (it waits for that thread's next frame).
    static std::vector<unsigned char> onScreencapture();

    // ---- static methods of the host activity ----
    static void cppSignIn(const std::string& buttonName);
    static void cppSignOut();
    static void cppPay(const std::string& json);
    static void expendBalance(int itemid);
    static void updateBalance(int roleid);
    static void cppInstallApk(const std::string& path);
    static void cppSetUsrInfo(const std::string& text);

    // The user-information service of the 360 platform: scheme and host, no trailing '/'.
    static void setQihooHost(const std::string& host);
    static std::string qihooHost();
    static constexpr const char* kDefaultQihooHost = "https://openapi.360.cn";
    static constexpr const char* kQihooPath = "/user/me.json";
    static constexpr const char* kPayCallbackPath = "/tolv_xpay_callback";

    // The user-information address for a token, the token URL-encoded.
    static std::string qihooUserUrl(const std::string& accessToken);

    // The text of a string member, "" when absent or not a string.
    static std::string textOf(const cJSON* obj, const char* key);
    // A message the scenes can read: an object with whole-number "cmd" and "err".
    static bool isUIMsg(const cJSON* obj);

  private:
    // The bodies, on the engine thread.
    static void signIn(CGameControl& control, const CUIMsg& msg);
    static void signInQihoo(CGameControl& control, const CUIMsg& msg, bool leaveLobby);
    static void postPayCallback(const std::string& json, const char* logFormat);
};
