#include "host/CDesktopActivity.h"

#include <string>
#include <variant>

#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"

namespace {

using Args = engine::JavaBridge::Args;

std::string textArg(const Args& args) {
    return !args.empty() && std::holds_alternative<std::string>(args[0])
               ? std::get<std::string>(args[0])
               : std::string();
}

int intArg(const Args& args) {
    return !args.empty() && std::holds_alternative<int>(args[0]) ? std::get<int>(args[0]) : 0;
}

// The error a platform gives when its sign-in is cancelled: the launch scene shows nothing and
// the buttons can be pressed again.
constexpr int kSignInCancelled = 1004;

}  // namespace

const std::vector<CDesktopActivity::Method>& CDesktopActivity::methods() {
    static const std::vector<Method> kMethods = {
        {"cppSavePLayerInfo", "(Ljava/lang/String;)V"},
        {"cppInstallApk", "(Ljava/lang/String;)V"},
        {"cppSetUsrInfo", "(Ljava/lang/String;)V"},
        {"cppSignIn", "(Ljava/lang/String;)V"},
        {"cppSignOut", "()V"},
        {"cppPay", "(Ljava/lang/String;)V"},
        {"expendBalance", "(I)V"},
        {"updateBalance", "(I)V"},
    };
    return kMethods;
}

void CDesktopActivity::install() {
    using engine::JavaBridge;
    const char* cls = CGameControl::kHostClass;
    JavaBridge::setHandler(cls, "cppSavePLayerInfo", "(Ljava/lang/String;)V", [](const Args& a) {
        engine::log("host: player info %s", textArg(a).c_str());
    });
    JavaBridge::setHandler(cls, "cppInstallApk", "(Ljava/lang/String;)V", [](const Args& a) {
        engine::log("host: the new installer is at %s; the desktop does not install it",
                    textArg(a).c_str());
    });
    JavaBridge::setHandler(cls, "cppSetUsrInfo", "(Ljava/lang/String;)V",
                           [](const Args&) { engine::log("host: platform user info received"); });
    JavaBridge::setHandler(cls, "cppSignIn", "(Ljava/lang/String;)V", [](const Args& a) {
        engine::log("host: no sign-in platform for \"%s\" on the desktop; use own accounts",
                    textArg(a).c_str());
        CPlatformBridge::onCppSignIn("{\"cmd\":3,\"err\":" + std::to_string(kSignInCancelled) +
                                     "}");
    });
    // The lobby itself returns to the login step; own accounts have no platform session.
    JavaBridge::setHandler(cls, "cppSignOut", "()V",
                           [](const Args&) { engine::log("host: signed out"); });
    JavaBridge::setHandler(cls, "cppPay", "(Ljava/lang/String;)V", [](const Args&) {
        engine::log("host: no payment platform on the desktop; the order is not paid");
    });
    JavaBridge::setHandler(cls, "expendBalance", "(I)V", [](const Args& a) {
        engine::log("host: no platform balance on the desktop (item %d)", intArg(a));
    });
    JavaBridge::setHandler(cls, "updateBalance", "(I)V", [](const Args& a) {
        engine::log("host: no platform balance on the desktop (role %d)", intArg(a));
    });
}

void CDesktopActivity::uninstall() {
    for (const Method& m : methods())
        engine::JavaBridge::removeHandler(CGameControl::kHostClass, m.name, m.signature);
}
