/*
 * Builds the server's settings from command line options and JSON config files, both writing into
 * the same fields. Options are applied from left to right and a config file is loaded at the
 * moment its option is met, so whichever source comes later wins for a given field. Keys a file
 * leaves out keep the value they had. An unusable value on the command line ends the parse with an
 * error, while in a file it is mostly skipped; only the host and the ports are checked strictly
 * once all keys are in. A failed load or parse does not roll back the settings already applied,
 * apart from the host.
 */
#include "core/CServerConfig.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "core/CFileText.h"
#include "core/CLog.h"
#include "json/Json.h"

namespace tolvsrv {

namespace {

// A config number into a field of type T: fractions are cut toward zero as they always were,
// but a value the field cannot hold is refused (false), never clamped or wrapped.
template <typename T>
bool fitNumber(const cJSON* item, T& out) {
    // On every false return `out` is untouched, so callers can leave a default in it.
    std::optional<double> v = json::asNumber(item);
    if (!v) return false;
    // Floating point fields take the number without the cut or the range test.
    if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(*v);
        return true;
    } else {
        const double whole = std::trunc(*v);
        // 2^64 and 2^63 are exact doubles; the upper bound is exclusive.
        const double lo = static_cast<double>(std::numeric_limits<T>::min());
        // `digits` leaves out the sign bit: for a 32-bit int it is 31, so hi is 2147483648. Thus
        // 2147483647.9 is cut to 2147483647 and fits, while 2147483648 is refused. Using max()
        // converted to double would fail for 64-bit types, whose maximum rounds up to the next
        // power of two.
        const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (whole < lo || whole >= hi) return false;
        out = static_cast<T>(whole);
        return true;
    }
}

// Exact, lower case words only; anything else returns false and leaves `out` as it was.
bool parseBool(const std::string& v, bool& out) {
    if (v == "on" || v == "true" || v == "1" || v == "yes") {
        out = true;
        return true;
    }
    if (v == "off" || v == "false" || v == "0" || v == "no") {
        out = false;
        return true;
    }
    return false;
}

bool parseInt(const std::string& v, int lo, int hi, int& out) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // `*end` refuses trailing text such as "80x". An empty string leaves `end` on its terminating
    // zero and would pass as 0, hence the separate test.
    if (v.empty() || *end || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

std::string CServerConfig::usage() {
    return "usage: tolv-server [--http-port N] [--gate-port N] [--game-port N] [--control-port N]\n"
           "                   [--data-dir DIR] [--res-dir DIR] [--seed N] [--bots on|off]\n"
           "                   [--invite-offer on|off] [--time-scale X] [--test-mode]\n"
           "                   [--test-token T] [--config FILE] [--fixture FILE]\n"
           "                   [--trace-file FILE] [--quiet]\n"
           "A port of 0 picks a free one; the ports in use are printed on standard output.\n";
}

bool CServerConfig::parseArgs(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        // Takes the next argument as the value and moves `i` past it, so the loop does not read it
        // as an option. What it looks like is not checked: "--data-dir --quiet" sets the directory
        // to "--quiet".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = "missing value for " + opt;
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (opt == "--help" || opt == "-h") {
            // Help travels the error path: the caller gets false with the usage text as the
            // message.
            error = usage();
            return false;
        } else if (opt == "--test-mode") {
            testMode = true;
        } else if (opt == "--quiet") {
            quiet = true;
        } else if (opt == "--no-bots") {
            bots = false;
        } else if (opt == "--http-port" || opt == "--gate-port" || opt == "--game-port" ||
                   opt == "--control-port") {
            int port = 0;
            if (!value(v) || !parseInt(v, 0, 65535, port)) {
                // value() has already filled `error` when the argument is missing; this text is
                // for a value that is present but bad.
                if (error.empty()) error = "bad port for " + opt;
                return false;
            }
            (opt == "--http-port"   ? httpPort
             : opt == "--gate-port" ? gatePort
             : opt == "--game-port" ? gamePort
                                    : controlPort) = port;
        } else if (opt == "--data-dir") {
            if (!value(dataDir)) return false;
        } else if (opt == "--res-dir") {
            if (!value(resDir)) return false;
        } else if (opt == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            seed = std::strtoull(v.c_str(), &end, 10);
            // As in parseInt(), the whole text must be consumed and an empty one needs its own
            // test.
            if (v.empty() || *end) {
                error = "bad seed";
                return false;
            }
        } else if (opt == "--bots") {
            if (!value(v) || !parseBool(v, bots)) {
                if (error.empty()) error = "--bots takes on or off";
                return false;
            }
        } else if (opt == "--invite-offer") {
            if (!value(v) || !parseBool(v, inviteOffer)) {
                if (error.empty()) error = "--invite-offer takes on or off";
                return false;
            }
        } else if (opt == "--time-scale") {
            if (!value(v)) return false;
            char* end = nullptr;
            timeScale = std::strtod(v.c_str(), &end);
            // Zero passes, negative scales do not.
            if (v.empty() || *end || timeScale < 0) {
                error = "bad time scale";
                return false;
            }
        } else if (opt == "--fixture") {
            if (!value(fixture)) return false;
        } else if (opt == "--trace-file") {
            if (!value(traceFile)) return false;
        } else if (opt == "--test-token") {
            if (!value(testToken)) return false;
        } else if (opt == "--config") {
            // Loaded on the spot: "--http-port 8080 --config f" with http_port 9000 in the file
            // ends at 9000, the reverse order at 8080.
            if (!value(v) || !loadFile(v, error)) return false;
        } else {
            error = "unknown option " + opt + "\n" + usage();
            return false;
        }
    }
    return true;
}

bool CServerConfig::loadFile(const std::string& path, std::string& error) {
    std::string text;
    if (!CFileText::read(path, text)) {
        error = "cannot read config file " + path;
        return false;
    }
    return loadJson(text, error);
}

bool CServerConfig::loadJson(const std::string& text, std::string& error) {
    json::Ptr root = json::parse(text);
    // A text that does not parse gives a null root, which cJSON_IsObject also answers with false,
    // so both cases share this error.
    if (!cJSON_IsObject(root.get())) {
        error = "config is not a JSON object";
        return false;
    }
    // Kept so that a host refused after the loop can be put back.
    std::string hostBefore = host;
    for (const cJSON* it : json::items(root.get())) {
        std::string k = it->string ? it->string : "";
        // Generic because the fields differ in type; fitNumber() takes its range from the field. A
        // number that does not fit is logged, a value of another kind is passed over silently, and
        // the field keeps its value in both cases.
        auto num = [&](auto& out) {
            if (cJSON_IsNumber(it) && !fitNumber(it, out))
                CLog::line("config: \"%s\" is out of range, ignored", k.c_str());
        };
        auto str = [&](std::string& out) {
            if (auto v = json::asText(it)) out = *v;
        };
        auto flag = [&](bool& out) {
            if (auto v = json::asBool(it)) out = *v;
        };
        if (k == "host") {
            // Listening stays on loopback whatever is asked; the entry answer names this host.
            str(host);
        } else if (k == "http_port")
            num(httpPort);
        else if (k == "gate_port")
            num(gatePort);
        else if (k == "game_port")
            num(gamePort);
        else if (k == "control_port")
            num(controlPort);
        else if (k == "data_dir")
            str(dataDir);
        else if (k == "res_dir")
            str(resDir);
        else if (k == "seed")
            num(seed);
        else if (k == "bots")
            flag(bots);
        else if (k == "invite_offer")
            flag(inviteOffer);
        else if (k == "time_scale")
            num(timeScale);
        else if (k == "test_mode")
            flag(testMode);
        else if (k == "fixture")
            str(fixture);
        else if (k == "trace_file")
            str(traceFile);
        else if (k == "test_token")
            str(testToken);
        else if (k == "origin_text")
            str(originText);
        else if (k == "origin_file")
            str(originFile);
        else if (k == "auto_register")
            flag(autoRegister);
        else if (k == "trust_platform_login")
            flag(trustPlatformLogin);
        else if (k == "version_code")
            num(versionCode);
        else if (k == "version_content")
            str(versionContent);
        else if (k == "version_force")
            num(versionForce);
        else if (k == "apk_file")
            str(apkFile);
        else if (k == "maintain_force")
            num(maintainForce);
        else if (k == "maintain_content")
            str(maintainContent);
        else if (k == "lobby_maintain")
            str(lobbyMaintain);
        else if (k == "turn_timeout_s")
            num(turnTimeoutS);
        else if (k == "build_timeout_s")
            num(buildTimeoutS);
        else if (k == "absent_turn_s")
            num(absentTurnS);
        else if (k == "start_connect_timeout_s")
            num(startConnectTimeoutS);
        else if (k == "match_bot_after_s")
            num(matchBotAfterS);
        else if (k == "match_autobegin_ms")
            num(matchAutobeginMs);
        else if (k == "matched_join_timeout_s")
            num(matchedJoinTimeoutS);
        else if (k == "offline_grace_s")
            num(offlineGraceS);
        else if (k == "offline_forget_s")
            num(offlineForgetS);
        else if (k == "login_backoff_s")
            num(loginBackoffS);
        else if (k == "new_accounts_per_conn")
            num(newAccountsPerConn);
        else if (k == "bot_turn_s")
            num(botTurnS);
        else if (k == "bot_pacing")
            flag(botPacing);
        else if (k == "refresh_ticket")
            num(refreshTicket);
        else if (k == "refresh_coin")
            num(refreshCoin);
        else if (k == "areas" && cJSON_IsArray(it)) {
            // A given list replaces the earlier one as a whole, so an empty array leaves no areas.
            areas.clear();
            for (const cJSON* a : json::items(it)) {
                AreaEntry e;
                std::optional<std::string> name = json::text(a, "name");
                if (!fitNumber(json::get(a, "id"), e.id) || !name) {
                    CLog::line("config: an area without a usable id and name ignored");
                    continue;
                }
                e.name = *name;
                // The state is optional: when absent the entry keeps its default, and when
                // unusable it becomes 0 without costing the area its place.
                if (json::has(a, "state") && !fitNumber(json::get(a, "state"), e.state))
                    e.state = 0;
                areas.push_back(e);
            }
        } else if (k == "recharges" && cJSON_IsArray(it)) {
            recharges.clear();
            for (const cJSON* a : json::items(it)) {
                RechargeOffer e;
                // All three numbers must fit; a partly filled offer is dropped while the rest of
                // the list goes on.
                if (fitNumber(json::get(a, "id"), e.id) &&
                    fitNumber(json::get(a, "tickets"), e.tickets) &&
                    fitNumber(json::get(a, "price"), e.price)) {
                    recharges.push_back(e);
                } else {
                    CLog::line("config: a recharge without a usable id, tickets and price ignored");
                }
            }
        } else if (k == "rules" && cJSON_IsObject(it)) {
            // Unlike the lists, the rules are merged: constants the file does not name keep their
            // earlier values.
            for (const cJSON* r : json::items(it)) {
                int v = 0;
                if (r->string && fitNumber(r, v))
                    rules[r->string] = v;
                else if (r->string)
                    CLog::line("config: rule constant \"%s\" is not a usable number, ignored",
                               r->string);
            }
        } else if (k == "signins" && cJSON_IsArray(it)) {
            signins.clear();
            for (const cJSON* a : json::items(it)) {
                int v = 0;
                // Unusable entries vanish without a log line and later ones move up: [5, "x", 7]
                // becomes 5, 7.
                if (fitNumber(a, v)) signins.push_back(v);
            }
        } else {
            // Also reached when areas, recharges or signins is not an array, or rules not an
            // object; their earlier contents then stay.
            CLog::line("config: unknown key \"%s\" ignored", k.c_str());
        }
    }
    // the client converts only dotted IPv4 addresses; it resolves no names
    in_addr addr{};
    // Tests the host in effect even if the file named none. inet_pton returns 1 only for a valid
    // address, so "localhost" is refused.
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) {
        error = "host must be a dotted IPv4 address, not \"" + host + "\"";
        host = hostBefore;
        return false;
    }
    // num() bounds a port only by its field type, so 70000 or -1 gets as far as this check.
    for (int port : {httpPort, gatePort, gamePort, controlPort}) {
        if (port < 0 || port > 65535) {
            error = "ports are 0 to 65535";
            return false;
        }
    }
    return true;
}

}  // namespace tolvsrv
