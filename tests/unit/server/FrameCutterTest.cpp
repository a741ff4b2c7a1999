/*
 * Checks the cutter that turns a byte stream back into frames, and the encoder that makes them.
 * Bytes go in through feed() in pieces of any size, and next() hands out one complete frame at a
 * time or nothing. Callers are expected to call next() until it is empty after each feed, since
 * undrained bytes pile up until overflowed() reports them.
 */
#include <gtest/gtest.h>

#include "core/CFrameCutter.h"

using tolvsrv::CFrameCutter;
using tolvsrv::Frame;

namespace {

// Dereferences the encoder's result unchecked, so the body must be at most 65535 bytes.
std::string wire(uint16_t cmd, uint16_t err, const std::string& body) {
    return *CFrameCutter::encode(cmd, err, body);
}

std::vector<Frame> cutAll(CFrameCutter& c) {
    std::vector<Frame> out;
    while (auto f = c.next())
        out.push_back(*f);
    return out;
}

}  // namespace

TEST(FrameCutter, HeaderIsBigEndianCmdErrLength) {
    std::string w = wire(1001, 2002, "abc");
    ASSERT_EQ(w.size(), 9u);
    // 1001 is 0x03e9, 2002 is 0x07d2 and the body length is 3. The count of 6 keeps the embedded
    // zero byte in the expected text.
    EXPECT_EQ(std::string(w.data(), 6), std::string("\x03\xe9\x07\xd2\x00\x03", 6));
    EXPECT_EQ(w.substr(6), "abc");
}

TEST(FrameCutter, DeliversFramesWhateverTheSplit) {
    std::string stream =
        wire(1001, 0, "hello") + wire(1015, 0, "") + wire(1404, 7, std::string(300, 'x'));
    // chunk sizes: bytewise, header-then-body, odd sizes, all at once
    for (size_t chunk : {size_t(1), size_t(6), size_t(7), size_t(64), stream.size()}) {
        CFrameCutter c;
        std::vector<Frame> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            // The last piece may be shorter than the chunk size.
            c.feed(stream.data() + at, std::min(chunk, stream.size() - at));
            for (auto& f : cutAll(c))
                got.push_back(f);
        }
        ASSERT_EQ(got.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ(got[0].cmd, 1001);
        EXPECT_EQ(got[0].body, "hello");
        EXPECT_EQ(got[1].cmd, 1015);
        EXPECT_TRUE(got[1].body.empty());
        EXPECT_EQ(got[2].err, 7);
        EXPECT_EQ(got[2].body.size(), 300u);
        EXPECT_EQ(c.buffered(), 0u);
    }
}

TEST(FrameCutter, PartialFrameWaits) {
    CFrameCutter c;
    std::string w = wire(1405, 0, "abcd");
    // Everything but the final body byte: the header is complete, yet no frame may come out.
    c.feed(w.data(), w.size() - 1);
    EXPECT_FALSE(c.next());
    c.feed(w.data() + w.size() - 1, 1);
    auto f = c.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->body, "abcd");
}

TEST(FrameCutter, RefusesBodiesBeyondSixteenBits) {
    // 65535 is the largest length the two-byte field can hold.
    EXPECT_TRUE(CFrameCutter::encode(1, 0, std::string(65535, 'a')));
    EXPECT_FALSE(CFrameCutter::encode(1, 0, std::string(65536, 'a')));
}

TEST(FrameCutter, BacklogStaysBelowTheCapWhileDrainedAndIsReportedOtherwise) {
    // garbage reads as maximum-length frames, so a drained cutter never holds more than one
    CFrameCutter drained;
    CFrameCutter stuck;
    // A header of 0xff bytes announces a body of 65535, so a frame takes 65541 bytes. The first
    // feed of 65536 completes none; after the second, one is cut and 65531 bytes remain.
    std::string junk(64 * 1024, '\xff');
    for (int i = 0; i < 20; ++i) {
        drained.feed(junk.data(), junk.size());
        while (drained.next()) {
        }
        EXPECT_LE(drained.buffered(), CFrameCutter::kHeader + CFrameCutter::kMaxBody);
        stuck.feed(junk.data(), junk.size());
    }
    EXPECT_FALSE(drained.overflowed());
    EXPECT_TRUE(stuck.overflowed());
}

TEST(FrameCutter, LongSessionsDoNotGrowTheBuffer) {
    CFrameCutter c;
    std::string w = wire(1405, 0, std::string(100, 'z'));
    for (int i = 0; i < 10000; ++i) {
        // The 106-byte frame is split inside its body, so the first next() finds nothing and the
        // second delivers it.
        c.feed(w.data(), 50);
        c.next();
        c.feed(w.data() + 50, w.size() - 50);
        ASSERT_TRUE(c.next());
    }
    EXPECT_EQ(c.buffered(), 0u);
}
