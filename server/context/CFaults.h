#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvsrv {

// Errors and swallowed frames that tests ask for, applied to what the server sends.
class CFaults {
  public:
    struct Rule {
        uint16_t cmd = 0;
        uint32_t roleid = 0;  // 0: any role
        uint16_t err = 0;
        int count = 1;
        bool emptyBody = false;
        bool hold = false;  // swallow instead
    };

    void add(const Rule& rule) { m_rules.push_back(rule); }
    void clear() { m_rules.clear(); }
    // Applies the first matching rule; false when the frame must not be sent at all.
    bool apply(uint16_t cmd, uint32_t roleid, uint16_t& err, std::string& body);
    size_t size() const { return m_rules.size(); }

  private:
    std::vector<Rule> m_rules;
};

}  // namespace tolvsrv
