/*
 * Checks the digest helpers against published MD5 and SHA-256 results and by the properties that
 * callers rely on: comparison by content and length, verifiers that can be recomputed, and random
 * text that differs between calls.
 */
#include <gtest/gtest.h>

#include "core/CDigest.h"

using tolvsrv::CDigest;

TEST(Digest, KnownVectors) {
    EXPECT_EQ(CDigest::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CDigest::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, ConstantTimeCompare) {
    EXPECT_TRUE(CDigest::equalsConstantTime("same", "same"));
    EXPECT_FALSE(CDigest::equalsConstantTime("same", "sane"));
    // A shared prefix is not enough when the lengths differ.
    EXPECT_FALSE(CDigest::equalsConstantTime("same", "samey"));
    EXPECT_TRUE(CDigest::equalsConstantTime("", ""));
}

TEST(Digest, VerifierDependsOnSaltAndHidesTheDigest) {
    std::string pw = CDigest::md5Hex("secret");
    std::string a = CDigest::passwordVerifier(pw, "salt-a");
    // The same digest and salt must give the same verifier, or a stored one could never be
    // matched.
    EXPECT_EQ(a, CDigest::passwordVerifier(pw, "salt-a"));
    EXPECT_NE(a, CDigest::passwordVerifier(pw, "salt-b"));
    EXPECT_NE(a, CDigest::passwordVerifier(CDigest::md5Hex("Secret"), "salt-a"));
    EXPECT_EQ(a.find(pw), std::string::npos);
    // 16 counts bytes, and each byte becomes two hex digits.
    EXPECT_EQ(CDigest::randomHex(16).size(), 32u);
    EXPECT_NE(CDigest::randomHex(16), CDigest::randomHex(16));
}
