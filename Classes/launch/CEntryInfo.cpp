/*
 * Turns the entry answer into plain fields that the launch scene can read without touching JSON
 * again. parse accepts the body, and the constructor then copies out the gateway, the areas, the
 * maintenance notice and the version, putting a default in place of what is absent or mistyped.
 */
#include "launch/CEntryInfo.h"

#include <arpa/inet.h>

#include <optional>
#include <utility>

#include "engine/Log.h"

json::Ptr CEntryInfo::parse(const std::string& body) {
    json::Ptr doc = json::parse(body);
    if (!cJSON_IsObject(doc.get())) return nullptr;
    return doc;
}

bool CEntryInfo::validHost(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    return addr.s_addr != htonl(INADDR_ANY);
}

bool CEntryInfo::validPort(const cJSON* port) {
    return json::asInt(port, 1, 65535).has_value();
}

CEntryInfo::CEntryInfo(const cJSON* entry) {
    m_host = json::textOr(entry, "host");
    const std::optional<int64_t> port = json::integer(entry, "port", 1, 65535);
    m_gatewayValid = validHost(m_host) && port;
    // The port is stored just for a valid pair and otherwise stays 0, while m_host keeps the text
    // as it came, for the log.
    if (m_gatewayValid) {
        m_port = static_cast<uint16_t>(*port);
    } else if (entry != nullptr) {
        engine::log("entry: no usable gateway (host \"%s\")", m_host.c_str());
    }

    for (const cJSON* a : json::items(json::array(entry, "areas"))) {
        if (!cJSON_IsObject(a)) {
            engine::log("entry: an area that is not an object is skipped");
            continue;
        }
        // An object with missing keys still makes an area, with id 0, an empty name or state 0.
        Area area;
        area.id = json::i32Or(a, "id", 0);
        area.name = json::textOr(a, "name");
        area.state = json::i32Or(a, "state", 0);
        m_areas.push_back(std::move(area));
    }

    const cJSON* cinfo = json::object(entry, "cinfo");
    if (const cJSON* maintain = json::object(cinfo, "maintain")) {
        m_maintainForced = json::i32Or(maintain, "force", 0) != 0;
        m_maintainContent = json::textOr(maintain, "content");
    }
    if (const cJSON* version = json::object(cinfo, "version")) {
        const std::optional<int32_t> code = json::i32(version, "code");
        // Tells an absent code from a code of 0, since m_versionCode is 0 in both cases.
        m_hasVersion = code.has_value();
        m_versionCode = code.value_or(0);
        m_versionContent = json::textOr(version, "content");
        m_versionForced = json::i32Or(version, "force", 0) != 0;
    }
    m_lobbyMaintain = json::textOr(json::object(entry, "maintain"), "content");
}

// A stored id that is no longer in the list gives null, not the first open area. The pointer leads
// into m_areas, so it lasts no longer than this object's list.
const CEntryInfo::Area* CEntryInfo::pickArea(int lastArea) const {
    for (const Area& a : m_areas) {
        if (lastArea != 0 ? a.id == lastArea : a.state == 1) return &a;
    }
    return nullptr;
}
