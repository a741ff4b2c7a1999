/*
 * Answers the client's HTTP requests: the entry data, signed payment orders, the callback that
 * pays them, generated avatars and the installer. start() gives the listener a function that
 * registers the routes; each handler checks its input first and asks the backend only for what
 * concerns roles and orders. Entry settings can change while requests are served, so the setters
 * and the handlers that read those settings share one mutex. The installer's name, bytes and
 * digest are settled in the constructor, before any route exists.
 */
#include "web/CWebServer.h"

#include <httplib.h>

#include <cstdint>

#include "Cmd.h"
#include "core/CDigest.h"
#include "core/CFileText.h"
#include "core/CLog.h"
#include "json/Json.h"
#include "web/CPng.h"

namespace tolvsrv {

namespace {

void answer(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(body, "application/json");
}

// An error answer names the HTTP status in "err".
void refuse(httplib::Response& res, int status) {
    answer(res, status, "{\"err\":" + std::to_string(status) + "}");
}

// A callback's role id: the platform may relay it as a number or as digits.
std::optional<uint32_t> roleField(const cJSON* body) {
    // The bounds are the whole range of uint32_t, so the cast below loses nothing. A missing or
    // unusable value gives nullopt, which the callback treats like an unknown order.
    auto v = json::asIntOrDigits(json::get(body, "roleid"), 0, UINT32_MAX);
    return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

CHttpListener::Limits webLimits() {
    CHttpListener::Limits limits;
    limits.maxBody = CWebServer::kMaxBody;
    return limits;
}

}  // namespace

// The configuration is copied, so the setters change only this server's copy. The backend is kept
// by reference and must outlive the server. No lock is needed here, since nothing is listening
// yet.
CWebServer::CWebServer(const CServerConfig& config, IWebBackend& backend)
    : m_config(config), m_backend(backend), m_listener("web", webLimits()) {
    prepareApk();
    if (m_config.originText.empty()) {
        CLog::line("web: no origin text is set; payment orders are refused");
    }
}

CWebServer::~CWebServer() {
    // Must run before the members go: the handlers capture this, and the mutex and installer
    // strings are declared after the listener, so they would be destroyed before it.
    stop();
}

void CWebServer::prepareApk() {
    if (!m_config.apkFile.empty()) {
        if (CFileText::read(m_config.apkFile, m_apkBytes)) {
            // Only the last path part is offered to clients: "/srv/files/tolv.apk" is served as
            // "tolv.apk".
            size_t slash = m_config.apkFile.find_last_of('/');
            m_apkName =
                slash == std::string::npos ? m_config.apkFile : m_config.apkFile.substr(slash + 1);
        } else {
            CLog::line("web: installer %s cannot be read; serving the built-in one",
                       m_config.apkFile.c_str());
        }
    }
    // Reached when no file is configured and also when the configured file is empty; in both cases
    // the name is replaced together with the bytes.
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

// Takes effect from the next entry request. With a status other than 200 the raw body is not sent;
// with 200 an empty raw body brings back the generated answer.
void CWebServer::setEntryOverride(int status, const std::string& rawBody) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entryStatus = status;
    m_entryRaw = rawBody;
}

// force and content appear under "cinfo", while lobby fills a separate "maintain" object at the
// top level that is left out when the text is empty.
void CWebServer::setMaintain(int force, const std::string& content, const std::string& lobby) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.maintainForce = force;
    m_config.maintainContent = content;
    m_config.lobbyMaintain = lobby;
}

// Changes only what the entry answer announces. The installer's name, bytes and digest stay as the
// constructor made them.
void CWebServer::setVersion(int code, int force, const std::string& content) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.versionCode = code;
    m_config.versionForce = force;
    m_config.versionContent = content;
}

std::string CWebServer::entryAnswer() const {
    // The mutex is not recursive, so no caller may hold it already. Holding it for the whole build
    // keeps the answer from mixing settings from before and after a setter call.
    std::lock_guard<std::mutex> lock(m_mutex);
    json::Ptr root = json::newObject();
    json::addText(root.get(), "host", m_config.host);
    json::addInt(root.get(), "port", m_config.gatePort);
    cJSON* areas = json::addItem(root.get(), "areas", json::newArray());
    for (const AreaEntry& a : m_config.areas) {
        json::Ptr e = json::newObject();
        json::addInt(e.get(), "id", a.id);
        json::addText(e.get(), "name", a.name);
        json::addInt(e.get(), "state", a.state);
        json::pushItem(areas, std::move(e));
    }
    if (!m_config.lobbyMaintain.empty()) {
        cJSON* m = json::addItem(root.get(), "maintain", json::newObject());
        json::addText(m, "content", m_config.lobbyMaintain);
    }
    cJSON* cinfo = json::addItem(root.get(), "cinfo", json::newObject());
    cJSON* maintain = json::addItem(cinfo, "maintain", json::newObject());
    json::addInt(maintain, "force", m_config.maintainForce);
    json::addText(maintain, "content", m_config.maintainContent);
    cJSON* version = json::addItem(cinfo, "version", json::newObject());
    json::addInt(version, "code", m_config.versionCode);
    json::addText(version, "content", m_config.versionContent);
    json::addInt(version, "force", m_config.versionForce);
    json::addText(version, "sig", m_apkSig);
    // Uses the port of this web listener, whereas the top-level "port" is the gateway's. The last
    // path part must equal m_apkName, because the download route compares it exactly.
    json::addText(
        version, "apk",
        "http://" + m_config.host + ":" + std::to_string(m_listener.port()) + "/apk/" + m_apkName);
    return json::print(root.get());
}

void CWebServer::routes(httplib::Server& http) {
    http.Post("/tolv_entry", [this](const httplib::Request& req, httplib::Response& res) {
        int status;
        std::string raw;
        {
            // Copies the override in a scope of its own: entryAnswer() locks the same mutex
            // further down and would deadlock if this lock were still held.
            std::lock_guard<std::mutex> lock(m_mutex);
            status = m_entryStatus;
            raw = m_entryRaw;
        }
        json::Ptr body = json::parse(req.body);
        // A missing cmd also compares unequal. The mismatch is only logged and does not change the
        // answer.
        if (json::u32(body.get(), "cmd") != cmd::kEntry) {
            CLog::line("web: entry request without cmd %u (%zu bytes), answered anyway",
                       static_cast<unsigned>(cmd::kEntry), req.body.size());
        }
        if (status != 200) {
            answer(res, status, "{\"err\":1}");
            return;
        }
        answer(res, 200, raw.empty() ? entryAnswer() : raw);
    });

    http.Post("/tolv_xpay", [this](const httplib::Request& req, httplib::Response& res) {
        // Without the text no signature can be checked, so each order is refused before its body
        // is parsed. No setter changes this field, which is why it is read without the lock.
        if (m_config.originText.empty()) {
            CLog::line("web: payment order refused: no origin text is set");
            refuse(res, 503);
            return;
        }
        json::Ptr body = json::parse(req.body);
        auto cid = json::i32(body.get(), "cid");
        auto itemid = json::i32(body.get(), "itemid");
        auto roleid = json::u32(body.get(), "roleid");
        std::string requestid = json::textOr(body.get(), "requestid");
        std::string sign = json::textOr(body.get(), "sign");
        if (!cid || !itemid || !roleid || requestid.empty() || sign.empty()) {
            CLog::line("web: payment order that does not parse, refused");
            refuse(res, 400);
            return;
        }
        // The signed text is cid, itemid, requestid, roleid and the origin text with nothing in
        // between. For cid 3, item 12, request "ab" and role 10001 it starts with "312ab10001".
        // The order of the parts must match the client's, or its orders get 403.
        std::string expect =
            CDigest::sha256Hex(std::to_string(*cid) + std::to_string(*itemid) + requestid +
                               std::to_string(*roleid) + m_config.originText);
        if (!CDigest::equalsConstantTime(expect, sign)) {
            CLog::line("web: payment order of role %u with a wrong sign, refused", *roleid);
            refuse(res, 403);
            return;
        }
        // The signature is checked before the item and the role are looked up, so an unsigned
        // request learns nothing about either and never reaches the backend. If two offers shared
        // an id, the later one would win.
        const RechargeOffer* offer = nullptr;
        for (const RechargeOffer& o : m_config.recharges) {
            if (o.id == *itemid) offer = &o;
        }
        if (!offer) {
            CLog::line("web: payment order for unknown item %d, refused", *itemid);
            refuse(res, 400);
            return;
        }
        if (*roleid == 0 || !m_backend.roleExists(*roleid)) {
            CLog::line("web: payment order for unknown role %u, refused", *roleid);
            refuse(res, 404);
            return;
        }
        OrderRecord order;
        order.requestid = requestid;
        order.roleid = *roleid;
        order.cid = *cid;
        // Tickets and price come from the configured offer, not from the request; the client
        // chooses only which item it wants.
        order.itemid = offer->id;
        order.tickets = offer->tickets;
        order.price = offer->price;
        // Success also writes the new order id into order, which the log line and the answer below
        // rely on. A repeated request id gets 409, a storage failure 500.
        switch (m_backend.placeOrder(order)) {
            case CStore::OrderPlaced::kPlaced:
                break;
            case CStore::OrderPlaced::kRepeatedRequest:
                CLog::line("web: payment order with a repeated request id, refused");
                refuse(res, 409);
                return;
            case CStore::OrderPlaced::kFailed:
                CLog::line("web: payment order of role %u could not be kept", *roleid);
                refuse(res, 500);
                return;
        }
        CLog::line("web: order %s pending for role %u, item %d", order.orderid.c_str(),
                   order.roleid, order.itemid);
        json::Ptr out = json::newObject();
        json::addInt(out.get(), "err", 0);
        json::addText(out.get(), "orderid", order.orderid);
        json::addText(out.get(), "requestid", order.requestid);
        json::addInt(out.get(), "roleid", order.roleid);
        json::addInt(out.get(), "itemid", order.itemid);
        json::addInt(out.get(), "tickets", order.tickets);
        json::addInt(out.get(), "price", order.price);
        answer(res, 200, json::print(out.get()));
    });

    http.Post("/tolv_xpay_callback", [this](const httplib::Request& req, httplib::Response& res) {
        // The client relays this text, so it proves nothing by itself: it must name one of
        // our unpaid orders by its order id, its request id and its role together.
        json::Ptr body = json::parse(req.body);
        std::string orderid = json::textOr(body.get(), "orderid");
        std::string requestid = json::textOr(body.get(), "requestid");
        std::optional<uint32_t> roleid = roleField(body.get());
        std::optional<OrderRecord> paid;
        if (!orderid.empty() && !requestid.empty() && roleid) {
            // Crediting and marking as paid are one step in the backend, so a callback sent twice
            // finds no unpaid order the second time and gets err 1. Both outcomes use HTTP status
            // 200; only "err" tells them apart.
            paid = m_backend.payOrder(orderid, requestid, *roleid);
        }
        if (!paid) {
            CLog::line("web: payment callback that names no unpaid order, nothing credited");
            answer(res, 200, "{\"err\":1}");
            return;
        }
        CLog::line("web: order %s paid, %d tickets to role %u", paid->orderid.c_str(),
                   paid->tickets, paid->roleid);
        answer(res, 200, "{\"err\":0}");
    });

    http.Get(R"(/avatar/(\d{1,9})\.png)",
             [this](const httplib::Request& req, httplib::Response& res) {
                 // The route admits one to nine digits, so the value is at most 999999999: stoul
                 // cannot throw and the cast fits.
                 uint32_t roleid = static_cast<uint32_t>(std::stoul(req.matches[1].str()));
                 if (!m_backend.roleExists(roleid)) {
                     res.status = 404;
                     return;
                 }
                 // Keeps the low eight bits, so a role has the same colour on each request. Role
                 // 10001 gives 370037 mod 256 = 117 for red and 255 - 117 = 138 for green; the
                 // next id shifts red by 37.
                 uint8_t shade = static_cast<uint8_t>(roleid * 37);
                 res.set_header("Connection", "close");
                 res.set_content(CPng::solid(64, 64, shade, static_cast<uint8_t>(255 - shade), 160),
                                 "image/png");
             });

    http.Get(R"(/apk/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        // The name is compared with the one prepared name and the bytes come from memory, so the
        // request never becomes a file path. The lock lasts until the bytes are handed to the
        // response.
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
