#pragma once

#include <string>

namespace tolvsrv {

class CStore;

// Accounts and roles a test run starts from, as JSON:
//   {"accounts": [{"usr": "a1", "pw": "secret", "area": 1,
//                  "role": {"nickname": "Ann", "sex": 2, "level": 2, "coins": 5000, ...}}]}
// "pw" is the password as typed; the client sends its MD5, which is what the store keeps a
// verifier of. Accounts that exist already are left as they are.
class CFixture {
  public:
    static bool load(const std::string& text, CStore& store, std::string& error);
    static bool loadFile(const std::string& path, CStore& store, std::string& error);
};

}  // namespace tolvsrv
