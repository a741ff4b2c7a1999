/*
 * Exercises CFrameCodec both ways: encode appends a message to a string as a six-byte header and a
 * body, and a codec object cuts fed bytes back into messages. Bytes enter through feed in pieces
 * of varied size, and next hands out one message at a time until it returns false, keeping an
 * incomplete frame buffered for later feeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/CFrameCodec.h"

namespace {

cmsg make(uint16_t cmd, uint16_t err, std::string body) {
    return cmsg{cmd, err, std::move(body)};
}

std::string frames(const std::vector<cmsg>& msgs) {
    std::string out;
    for (const auto& m : msgs)
        EXPECT_TRUE(CFrameCodec::encode(m, out));
    return out;
}

std::vector<cmsg> cutAll(CFrameCodec& cutter) {
    std::vector<cmsg> out;
    cmsg m;
    while (cutter.next(m))
        out.push_back(m);
    return out;
}

void expectSame(const std::vector<cmsg>& want, const std::vector<cmsg>& got) {
    // Differing counts return from this helper here, so the loop can't index past the end of got.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].cmd, got[i].cmd) << "frame " << i;
        EXPECT_EQ(want[i].err, got[i].err) << "frame " << i;
        EXPECT_EQ(want[i].data, got[i].data) << "frame " << i;
    }
}

// Covers an empty body, the highest command and result, a length that needs both its bytes (300 is
// 0x012C), and a body of zeros.
const std::vector<cmsg> kSample = {make(0x1234, 0, "hello"), make(7, 1002, ""),
                                   make(0xFFFF, 0xFFFF, std::string(300, '\xAB')),
                                   make(0, 0, std::string("\0\0\0", 3))};

}  // namespace

TEST(CFrameCodec, HeaderIsBigEndianCommandResultLength) {
    std::string out = "prefix";
    ASSERT_TRUE(CFrameCodec::encode(make(0x1234, 0xABCD, "xyz"), out));
    // 15 is 6 bytes of prefix, 6 of header and 3 of body, given explicitly because the zero in the
    // length would end a C string.
    EXPECT_EQ(std::string("prefix\x12\x34\xAB\xCD\x00\x03xyz", 15), out);
}

TEST(CFrameCodec, BodyLengthLimit) {
    struct Case {
        size_t body;
        bool accepted;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{65535, true}, Case{65536, false},
                          Case{200000, false}}) {
        std::string out = "keep";
        EXPECT_EQ(c.accepted, CFrameCodec::encode(make(1, 0, std::string(c.body, 'x')), out))
            << c.body;
        // A refused message leaves out at its 4 bytes; the two-byte length field can't hold 65536.
        EXPECT_EQ(c.accepted ? 4 + 6 + c.body : 4u, out.size()) << c.body;
    }
}

TEST(CFrameCodec, ManyFramesInOneFeed) {
    std::vector<cmsg> want;
    for (int i = 0; i < 1000; ++i)
        want.push_back(make(static_cast<uint16_t>(i), 0, std::to_string(i)));
    const std::string stream = frames(want);
    CFrameCodec cutter;
    cutter.feed(stream.data(), stream.size());
    expectSame(want, cutAll(cutter));
    EXPECT_EQ(0u, cutter.buffered());
}

TEST(CFrameCodec, EverySplitPointGivesTheSameFrames) {
    const std::string stream = frames(kSample);
    for (size_t a = 0; a <= stream.size(); ++a) {
        for (size_t b = a; b <= stream.size(); b += 7) {
            CFrameCodec cutter;
            std::vector<cmsg> got;
            for (auto [from, to] : {std::pair{size_t{0}, a}, {a, b}, {b, stream.size()}}) {
                cutter.feed(stream.data() + from, to - from);
                for (auto& m : cutAll(cutter))
                    got.push_back(m);
            }
            expectSame(kSample, got);
            // A fatal assertion in expectSame ends only that helper, so the loops stop here at the
            // first bad split.
            if (HasFailure()) FAIL() << "split at " << a << ", " << b;
        }
    }
}

TEST(CFrameCodec, ByteByByteDeliversEachFrameWhenComplete) {
    const std::string stream = frames(kSample);
    CFrameCodec cutter;
    std::vector<cmsg> got;
    std::vector<size_t> completedAt;
    for (size_t i = 0; i < stream.size(); ++i) {
        cutter.feed(&stream[i], 1);
        for (auto& m : cutAll(cutter)) {
            got.push_back(m);
            completedAt.push_back(i + 1);
        }
    }
    expectSame(kSample, got);
    // With 6 header bytes each and bodies of 5, 0, 300 and 3, the frames end at 11, 17, 323 and
    // 332.
    EXPECT_EQ((std::vector<size_t>{11, 17, 323, 332}), completedAt);
}

TEST(CFrameCodec, LargestLengthWaitsForTheWholeBody) {
    const std::string stream = frames({make(9, 0, std::string(65535, 'z'))});
    CFrameCodec cutter;
    cmsg m;
    // Five bytes are one short of a header; the 1005 after the next feed hold the header and 999
    // body bytes.
    cutter.feed(stream.data(), 5);
    EXPECT_FALSE(cutter.next(m));
    cutter.feed(stream.data() + 5, 1000);
    EXPECT_FALSE(cutter.next(m));
    EXPECT_EQ(1005u, cutter.buffered());
    cutter.feed(stream.data() + 1005, stream.size() - 1005);
    ASSERT_TRUE(cutter.next(m));
    EXPECT_EQ(65535u, m.data.size());
    EXPECT_FALSE(cutter.next(m));
}

TEST(CFrameCodec, ClearDropsPartialFrame) {
    const std::string stream = frames(kSample);
    CFrameCodec cutter;
    // Eight bytes are the first header and two of its five body bytes; left in place, they would
    // swallow the start of the next feed.
    cutter.feed(stream.data(), 8);
    cutter.clear();
    EXPECT_EQ(0u, cutter.buffered());
    cutter.feed(stream.data(), stream.size());
    expectSame(kSample, cutAll(cutter));
}
