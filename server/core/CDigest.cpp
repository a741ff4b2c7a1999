/*
 * Wraps libcrypto's hashing, random bytes and key derivation behind functions that return
 * lowercase hex text. The functions keep no state between calls.
 */
#include "core/CDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace tolvsrv {

namespace {
// Writes the high half of a byte first, so 0xaf becomes "af" and n bytes give 2n characters.
std::string hex(const unsigned char* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 15]);
    }
    return out;
}

std::string digest(const EVP_MD* md, const std::string& data) {
    // Sized for the largest digest; len then tells how much was filled, 32 bytes for SHA-256 and
    // 16 for MD5.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return hex(out, len);
}
}  // namespace

std::string CDigest::sha256Hex(const std::string& data) {
    return digest(EVP_sha256(), data);
}
std::string CDigest::md5Hex(const std::string& data) {
    return digest(EVP_md5(), data);
}

bool CDigest::equalsConstantTime(const std::string& a, const std::string& b) {
    // The comparison below reads a.size() bytes from both strings, so unequal lengths must leave
    // here.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Returns two characters per byte, or an empty string when the generator fails, which callers must
// check for.
std::string CDigest::randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) return std::string();
    return hex(buf.data(), bytes);
}

// The same digest, salt and iteration count always give the same 64 characters, so a changed count
// no longer matches verifiers already stored.
std::string CDigest::passwordVerifier(const std::string& clientDigest, const std::string& salt,
                                      int iterations) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(clientDigest.data(), static_cast<int>(clientDigest.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out);
    return hex(out, sizeof out);
}

}  // namespace tolvsrv
