#pragma once

#include <string>

namespace tolvsrv {

// Digests and secret comparison, all on libcrypto.
class CDigest {
  public:
    static std::string sha256Hex(const std::string& data);
    static std::string md5Hex(const std::string& data);
    // Equal length and content, in time that depends only on the length.
    static bool equalsConstantTime(const std::string& a, const std::string& b);
    static std::string randomHex(size_t bytes);

    // The stored password verifier: a salted, slow hash of the digest the client sends, so a
    // leaked database gives neither the password nor the digest that logs in.
    static constexpr int kIterations = 4096;
    static std::string passwordVerifier(const std::string& clientDigest, const std::string& salt,
                                        int iterations = kIterations);
};

}  // namespace tolvsrv
