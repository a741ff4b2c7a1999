#include "launch/CEntryInfo.h"

#include <arpa/inet.h>

#include <cmath>

#include "engine/Log.h"

namespace {

const cJSON* member(const cJSON* obj, const char* key) {
    if (!cJSON_IsObject(obj)) return nullptr;
    return cJSON_GetObjectItemCaseSensitive(obj, key);
}

const cJSON* object(const cJSON* obj, const char* key) {
    const cJSON* item = member(obj, key);
    return cJSON_IsObject(item) ? item : nullptr;
}

std::string text(const cJSON* obj, const char* key) {
    const cJSON* item = member(obj, key);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

// A number that fits an int, else `fallback`.
bool wholeNumber(const cJSON* item, int* out) {
    if (!cJSON_IsNumber(item)) return false;
    const double v = item->valuedouble;
    if (!std::isfinite(v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        return false;
    *out = static_cast<int>(v);
    return true;
}

int number(const cJSON* obj, const char* key, int fallback = 0) {
    int v = fallback;
    return wholeNumber(member(obj, key), &v) ? v : fallback;
}

}  // namespace

cJSON* CEntryInfo::parse(const std::string& body) {
    cJSON* doc = cJSON_Parse(body.c_str());
    if (doc != nullptr && !cJSON_IsObject(doc)) {
        cJSON_Delete(doc);
        doc = nullptr;
    }
    return doc;
}

bool CEntryInfo::validHost(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    return addr.s_addr != htonl(INADDR_ANY);
}

bool CEntryInfo::validPort(const cJSON* port) {
    int v = 0;
    return wholeNumber(port, &v) && v >= 1 && v <= 65535;
}

CEntryInfo::CEntryInfo(const cJSON* entry) {
    m_host = text(entry, "host");
    const cJSON* port = member(entry, "port");
    m_gatewayValid = validHost(m_host) && validPort(port);
    if (m_gatewayValid) {
        m_port = static_cast<uint16_t>(port->valuedouble);
    } else if (entry != nullptr) {
        engine::log("entry: no usable gateway (host \"%s\")", m_host.c_str());
    }

    const cJSON* areas = member(entry, "areas");
    if (cJSON_IsArray(areas)) {
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, areas) {
            if (!cJSON_IsObject(a)) {
                engine::log("entry: an area that is not an object is skipped");
                continue;
            }
            Area area;
            area.id = number(a, "id");
            area.name = text(a, "name");
            area.state = number(a, "state");
            m_areas.push_back(std::move(area));
        }
    }

    const cJSON* cinfo = object(entry, "cinfo");
    if (const cJSON* maintain = object(cinfo, "maintain")) {
        m_maintainForced = number(maintain, "force") != 0;
        m_maintainContent = text(maintain, "content");
    }
    if (const cJSON* version = object(cinfo, "version")) {
        int code = 0;
        m_hasVersion = wholeNumber(member(version, "code"), &code);
        m_versionCode = code;
        m_versionContent = text(version, "content");
        m_versionForced = number(version, "force") != 0;
    }
    m_lobbyMaintain = text(object(entry, "maintain"), "content");
}

const CEntryInfo::Area* CEntryInfo::pickArea(int lastArea) const {
    for (const Area& a : m_areas) {
        if (lastArea != 0 ? a.id == lastArea : a.state == 1) return &a;
    }
    return nullptr;
}
