// Feeds arbitrary bytes to the frame cutter in arbitrary pieces. Whatever the pieces, the frames
// cut must be the ones a single whole feed gives, re-encode to the very bytes consumed, and leave
// the same tail buffered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/CFrameCodec.h"

namespace {

std::vector<cmsg> drain(CFrameCodec& cutter) {
    std::vector<cmsg> out;
    cmsg m;
    while (cutter.next(m))
        out.push_back(m);
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Layout: one byte k, then k piece lengths (1..256 each, used in turn), then the stream.
    if (size == 0) return 0;
    const size_t k = data[0] % 16;
    if (size < 1 + k) return 0;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < k; ++i)
        pieces.push_back(size_t{data[1 + i]} + 1);
    if (pieces.empty()) pieces.push_back(1024);  // the client's read size
    const char* stream = reinterpret_cast<const char*>(data + 1 + k);
    const size_t length = size - 1 - k;

    CFrameCodec whole;
    whole.feed(stream, length);
    const std::vector<cmsg> want = drain(whole);

    CFrameCodec split;
    std::vector<cmsg> got;
    for (size_t at = 0, i = 0; at < length; ++i) {
        const size_t n = std::min(pieces[i % pieces.size()], length - at);
        split.feed(stream + at, n);
        at += n;
        for (auto& m : drain(split))
            got.push_back(std::move(m));
    }

    check(got.size() == want.size());
    std::string reencoded;
    for (size_t i = 0; i < got.size(); ++i) {
        check(got[i].cmd == want[i].cmd && got[i].err == want[i].err &&
              got[i].data == want[i].data);
        check(CFrameCodec::encode(got[i], reencoded));
    }
    check(reencoded.size() + split.buffered() == length);
    check(reencoded == std::string(stream, reencoded.size()));
    check(split.buffered() == whole.buffered());
    check(split.buffered() < CFrameCodec::kHeaderSize + CFrameCodec::kMaxBody);
    return 0;
}
