#include "web/CWebServer.h"

#include <cjson/cJSON.h>
#include <httplib.h>

#include "core/CDigest.h"
#include "core/CFileText.h"
#include "core/CLog.h"
#include "web/CPng.h"

namespace tolvsrv {

namespace {

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

std::string print(cJSON* j) {
    char* s = cJSON_PrintUnformatted(j);
    std::string out = s ? s : "";
    cJSON_free(s);
    return out;
}

void answer(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(body, "application/json");
}

bool jsonInt(cJSON* obj, const char* key, long long& out) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (!cJSON_IsNumber(v)) return false;
    out = static_cast<long long>(v->valuedouble);
    return true;
}

std::string jsonStr(cJSON* obj, const char* key) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(v) ? v->valuestring : "";
}

}  // namespace

CWebServer::CWebServer(const CServerConfig& config, IWebBackend& backend)
    : m_config(config), m_backend(backend) {
    prepareApk();
}

CWebServer::~CWebServer() {
    stop();
}

void CWebServer::prepareApk() {
    if (!m_config.apkFile.empty()) {
        if (CFileText::read(m_config.apkFile, m_apkBytes)) {
            size_t slash = m_config.apkFile.find_last_of('/');
            m_apkName =
                slash == std::string::npos ? m_config.apkFile : m_config.apkFile.substr(slash + 1);
        } else {
            CLog::line("web: installer %s cannot be read; serving the built-in one",
                       m_config.apkFile.c_str());
        }
    }
    if (m_apkBytes.empty()) {
        // A stand-in installer: only its digest matters to the client.
        m_apkName = "tolv-" + std::to_string(m_config.versionCode) + ".apk";
        m_apkBytes = "tolv installer, version " + std::to_string(m_config.versionCode) + "\n";
    }
    m_apkSig = CDigest::md5Hex(m_apkBytes);
}

std::string CWebServer::apkSig() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_apkSig;
}

void CWebServer::setEntryOverride(int status, const std::string& rawBody) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entryStatus = status;
    m_entryRaw = rawBody;
}

void CWebServer::setMaintain(int force, const std::string& content, const std::string& lobby) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.maintainForce = force;
    m_config.maintainContent = content;
    m_config.lobbyMaintain = lobby;
}

void CWebServer::setVersion(int code, int force, const std::string& content) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.versionCode = code;
    m_config.versionForce = force;
    m_config.versionContent = content;
}

size_t CWebServer::orderCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_orders.size();
}

std::string CWebServer::entryAnswer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    JsonPtr root(cJSON_CreateObject());
    cJSON_AddStringToObject(root.get(), "host", m_config.host.c_str());
    cJSON_AddNumberToObject(root.get(), "port", m_config.gatePort);
    cJSON* areas = cJSON_AddArrayToObject(root.get(), "areas");
    for (const AreaEntry& a : m_config.areas) {
        cJSON* e = cJSON_CreateObject();
        cJSON_AddNumberToObject(e, "id", a.id);
        cJSON_AddStringToObject(e, "name", a.name.c_str());
        cJSON_AddNumberToObject(e, "state", a.state);
        cJSON_AddItemToArray(areas, e);
    }
    if (!m_config.lobbyMaintain.empty()) {
        cJSON* m = cJSON_AddObjectToObject(root.get(), "maintain");
        cJSON_AddStringToObject(m, "content", m_config.lobbyMaintain.c_str());
    }
    cJSON* cinfo = cJSON_AddObjectToObject(root.get(), "cinfo");
    cJSON* maintain = cJSON_AddObjectToObject(cinfo, "maintain");
    cJSON_AddNumberToObject(maintain, "force", m_config.maintainForce);
    cJSON_AddStringToObject(maintain, "content", m_config.maintainContent.c_str());
    cJSON* version = cJSON_AddObjectToObject(cinfo, "version");
    cJSON_AddNumberToObject(version, "code", m_config.versionCode);
    cJSON_AddStringToObject(version, "content", m_config.versionContent.c_str());
    cJSON_AddNumberToObject(version, "force", m_config.versionForce);
    cJSON_AddStringToObject(version, "sig", m_apkSig.c_str());
    std::string apk =
        "http://" + m_config.host + ":" + std::to_string(m_listener.port()) + "/apk/" + m_apkName;
    cJSON_AddStringToObject(version, "apk", apk.c_str());
    return print(root.get());
}

void CWebServer::routes(httplib::Server& http) {
    http.Post("/tolv_entry", [this](const httplib::Request& req, httplib::Response& res) {
        int status;
        std::string raw;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            status = m_entryStatus;
            raw = m_entryRaw;
        }
        JsonPtr body(cJSON_Parse(req.body.c_str()));
        long long cid = -1;
        if (!body || !jsonInt(body.get(), "cmd", cid) || cid != 10001) {
            CLog::line("web: entry request without cmd 10001 (%zu bytes), answered anyway",
                       req.body.size());
        }
        if (status != 200) {
            answer(res, status, "{\"err\":1}");
            return;
        }
        answer(res, 200, raw.empty() ? entryAnswer() : raw);
    });

    http.Post("/tolv_xpay", [this](const httplib::Request& req, httplib::Response& res) {
        JsonPtr body(cJSON_Parse(req.body.c_str()));
        long long cid = 0, itemid = 0, roleid = 0;
        std::string requestid = body ? jsonStr(body.get(), "requestid") : "";
        std::string sign = body ? jsonStr(body.get(), "sign") : "";
        if (!body || !jsonInt(body.get(), "cid", cid) || !jsonInt(body.get(), "itemid", itemid) ||
            !jsonInt(body.get(), "roleid", roleid) || requestid.empty() || sign.empty()) {
            CLog::line("web: payment order that does not parse, refused");
            answer(res, 400, "{\"err\":400}");
            return;
        }
        std::string expect =
            CDigest::sha256Hex(std::to_string(cid) + std::to_string(itemid) + requestid +
                               std::to_string(roleid) + m_config.originText);
        if (!CDigest::equalsConstantTime(expect, sign)) {
            CLog::line("web: payment order of role %lld with a wrong sign, refused", roleid);
            answer(res, 403, "{\"err\":403}");
            return;
        }
        const RechargeOffer* offer = nullptr;
        for (const RechargeOffer& o : m_config.recharges) {
            if (o.id == itemid) offer = &o;
        }
        if (!offer) {
            CLog::line("web: payment order for unknown item %lld, refused", itemid);
            answer(res, 400, "{\"err\":400}");
            return;
        }
        if (roleid <= 0 || !m_backend.roleExists(static_cast<uint32_t>(roleid))) {
            CLog::line("web: payment order for unknown role %lld, refused", roleid);
            answer(res, 404, "{\"err\":404}");
            return;
        }
        Order order;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_orders.count(requestid)) {
                CLog::line("web: payment order with a repeated request id, refused");
                answer(res, 409, "{\"err\":409}");
                return;
            }
            order.requestid = requestid;
            order.orderid = "T" + std::to_string(m_nextOrder++);
            order.roleid = static_cast<uint32_t>(roleid);
            order.itemid = offer->id;
            order.tickets = offer->tickets;
            order.price = offer->price;
            m_orders[requestid] = order;
        }
        CLog::line("web: order %s pending for role %u, item %d", order.orderid.c_str(),
                   order.roleid, order.itemid);
        JsonPtr out(cJSON_CreateObject());
        cJSON_AddNumberToObject(out.get(), "err", 0);
        cJSON_AddStringToObject(out.get(), "orderid", order.orderid.c_str());
        cJSON_AddStringToObject(out.get(), "requestid", order.requestid.c_str());
        cJSON_AddNumberToObject(out.get(), "roleid", order.roleid);
        cJSON_AddNumberToObject(out.get(), "itemid", order.itemid);
        cJSON_AddNumberToObject(out.get(), "tickets", order.tickets);
        cJSON_AddNumberToObject(out.get(), "price", order.price);
        answer(res, 200, print(out.get()));
    });

    http.Post("/tolv_xpay_callback", [this](const httplib::Request& req, httplib::Response& res) {
        // The client relays this text, so it proves nothing: only our own order table
        // counts.
        JsonPtr body(cJSON_Parse(req.body.c_str()));
        std::string requestid = body ? jsonStr(body.get(), "requestid") : "";
        std::string orderid = body ? jsonStr(body.get(), "orderid") : "";
        Order order;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& entry : m_orders) {
                Order& o = entry.second;
                if (o.paid) continue;
                if ((!requestid.empty() && o.requestid == requestid) ||
                    (!orderid.empty() && o.orderid == orderid)) {
                    o.paid = true;
                    order = o;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            CLog::line("web: payment callback for no pending order, ignored");
            answer(res, 200, "{\"err\":1}");
            return;
        }
        if (!m_backend.creditTickets(order.roleid, order.tickets)) {
            CLog::line("web: order %s could not be credited", order.orderid.c_str());
            std::lock_guard<std::mutex> lock(m_mutex);
            m_orders[order.requestid].paid = false;
            answer(res, 200, "{\"err\":1}");
            return;
        }
        CLog::line("web: order %s paid, %d tickets to role %u", order.orderid.c_str(),
                   order.tickets, order.roleid);
        answer(res, 200, "{\"err\":0}");
    });

    http.Get(R"(/avatar/(\d{1,9})\.png)",
             [this](const httplib::Request& req, httplib::Response& res) {
                 uint32_t roleid = static_cast<uint32_t>(std::stoul(req.matches[1].str()));
                 if (!m_backend.roleExists(roleid)) {
                     res.status = 404;
                     return;
                 }
                 uint8_t shade = static_cast<uint8_t>(roleid * 37);
                 res.set_header("Connection", "close");
                 res.set_content(CPng::solid(64, 64, shade, static_cast<uint8_t>(255 - shade), 160),
                                 "image/png");
             });

    http.Get(R"(/apk/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (req.matches[1].str() != m_apkName) {
            res.status = 404;
            return;
        }
        res.set_header("Connection", "close");
        res.set_content(m_apkBytes, "application/vnd.android.package-archive");
    });
}

bool CWebServer::start(uint16_t port) {
    return m_listener.start(port, [this](httplib::Server& http) { routes(http); });
}

void CWebServer::stop() {
    m_listener.stop();
}

}  // namespace tolvsrv
