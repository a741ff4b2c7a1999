#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/Json.h"

// What the launch scene reads from the web server's entry answer. Every key is checked for its
// type: an absent or mistyped key counts as absent (no maintenance, no upgrade, an empty name),
// and a gateway address that is not a dotted IPv4 address with a port of 1-65535 counts as no
// gateway at all.
class CEntryInfo {
  public:
    struct Area {
        int id = 0;
        std::string name;
        int state = 0;
    };

    CEntryInfo() = default;
    explicit CEntryInfo(const cJSON* entry);

    // The body of the entry answer as an object, or null when it is not a JSON object.
    static json::Ptr parse(const std::string& body);

    bool gatewayValid() const { return m_gatewayValid; }
    const std::string& host() const { return m_host; }
    uint16_t port() const { return m_port; }

    const std::vector<Area>& areas() const { return m_areas; }
    // The stored area when one has that id; with 0 stored, the first open area (state 1);
    // otherwise null.
    const Area* pickArea(int lastArea) const;

    bool maintainForced() const { return m_maintainForced; }
    const std::string& maintainContent() const { return m_maintainContent; }

    bool hasVersion() const { return m_hasVersion; }
    int versionCode() const { return m_versionCode; }
    const std::string& versionContent() const { return m_versionContent; }
    bool versionForced() const { return m_versionForced; }

    // The lobby's notice (the top-level "maintain"), "" when there is none.
    const std::string& lobbyMaintain() const { return m_lobbyMaintain; }

    // Dotted IPv4 only: names are not resolved, and the unspecified address is no gateway.
    static bool validHost(const std::string& host);
    // A whole number in 1-65535.
    static bool validPort(const cJSON* port);

  private:
    bool m_gatewayValid = false;
    std::string m_host;
    uint16_t m_port = 0;
    std::vector<Area> m_areas;
    bool m_maintainForced = false;
    std::string m_maintainContent;
    bool m_hasVersion = false;
    int m_versionCode = 0;
    std::string m_versionContent;
    bool m_versionForced = false;
    std::string m_lobbyMaintain;
};
