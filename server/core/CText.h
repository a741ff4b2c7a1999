#pragma once

#include <string>

namespace tolvsrv {

// Checks on text that arrives from the network.
class CText {
  public:
    static bool validUtf8(const std::string& s);
    // The client's nickname width: ASCII and two-byte letters count 1, wider ones 2.
    static int nicknameWidth(const std::string& s);
    static std::string lower(const std::string& s);
};

}  // namespace tolvsrv
