/*
 * Answers, on the desktop, the static Java methods that the core calls on its host class.
 * install() gives JavaBridge one handler for each name and signature, and a handler gets the
 * call's values as an Args list, of which textArg and intArg read the first. Sign-in and payment
 * can answer back through CPlatformBridge with JSON text; the other handlers only log. No state is
 * kept here besides the constant methods() table, which uninstall() walks to take the handlers
 * away.
 */
#include "host/CDesktopActivity.h"

#include <string>
#include <variant>

#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/Log.h"
#include "engine/platform/JavaBridge.h"
#include "json/Json.h"

namespace {

using Args = engine::JavaBridge::Args;

// An empty list or a first value of another type gives the empty string, so std::get cannot throw
// inside a handler.
std::string textArg(const Args& args) {
    return !args.empty() && std::holds_alternative<std::string>(args[0])
               ? std::get<std::string>(args[0])
               : std::string();
}

// Same rule as textArg, with 0 as the fallback.
int intArg(const Args& args) {
    return !args.empty() && std::holds_alternative<int>(args[0]) ? std::get<int>(args[0]) : 0;
}

// The desktop's payment service pays an order of the game's payment endpoint at once and hands
// back what a real one would: the order's ids and the tickets bought.
void payOrder(const std::string& answer) {
    json::Ptr order = json::parse(answer);
    const std::string orderid = json::textOr(order.get(), "orderid");
    // A missing "err" reads as -1, so an answer must say err 0 outright and carry an order id:
    // {"err":0,"orderid":"A7"} is paid, {"orderid":"A7"} is not.
    if (json::i32Or(order.get(), "err", -1) != 0 || orderid.empty()) {
        engine::log("host: no payment platform on the desktop; the order is not paid");
        return;
    }
    json::Ptr paid = json::newObject();
    json::addText(paid.get(), "requestid", json::textOr(order.get(), "requestid"));
    json::addText(paid.get(), "orderid", orderid);
    json::addInt(paid.get(), "roleid", json::u32Or(order.get(), "roleid", 0));
    // The ticket count comes from the order itself; an order without "tickets" is still paid, with
    // 0.
    json::addInt(paid.get(), "realSaveNum", json::i32Or(order.get(), "tickets", 0));
    json::addText(paid.get(), "status", "ok");
    engine::log("host: the desktop pays order %s", orderid.c_str());
    CPlatformBridge::onCppPay(json::print(paid.get()));
}

// The error a platform gives when its sign-in is cancelled: the launch scene shows nothing and
// the buttons can be pressed again.
constexpr int kSignInCancelled = 1004;

}  // namespace

// Must hold the same name and signature pairs as install(): a handler registered there but absent
// here would stay behind after uninstall(). The table is built on the first call and lives until
// the program ends, so the reference stays valid.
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
        // The text sent is {"cmd":3,"err":1004}.
        CPlatformBridge::onCppSignIn("{\"cmd\":3,\"err\":" + std::to_string(kSignInCancelled) +
                                     "}");
    });
    // The lobby itself returns to the login step; own accounts have no platform session.
    JavaBridge::setHandler(cls, "cppSignOut", "()V",
                           [](const Args&) { engine::log("host: signed out"); });
    JavaBridge::setHandler(cls, "cppPay", "(Ljava/lang/String;)V",
                           [](const Args& a) { payOrder(textArg(a)); });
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
