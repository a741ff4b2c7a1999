/*
 * Builds a complete PNG in memory without a compression library. solid() lays out raw RGB rows,
 * wraps them in a zlib stream of stored blocks and passes header, pixel and end data to chunk(),
 * which adds the length and CRC. The only state kept between calls is the CRC table, filled on
 * first use.
 */
#include "web/CPng.h"

#include <array>

namespace tolvsrv {

namespace {

uint32_t crc32(const std::string& data, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (size_t i = from; i < data.size(); ++i) {
        c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>((v >> shift) & 0xff));
}

void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a PNG chunk's CRC covers the type and the data
    // but not the length.
    size_t start = out.size();
    out.append(type, 4);
    out += data;
    put32(out, crc32(out, start));
}

}  // namespace

std::string CPng::solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>(r));
            raw.push_back(static_cast<char>(g));
            raw.push_back(static_cast<char>(b));
        }
    }
    // zlib stream of stored (uncompressed) deflate blocks
    std::string z = "\x78\x01";
    size_t pos = 0;
    do {
        // A stored block has a 16-bit length, so 65535 bytes is its limit. A 64x64 picture is 64 *
        // (1 + 192) = 12352 bytes and fits in one block, marked last.
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xff));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xff));
        z.push_back(static_cast<char>((~n >> 8) & 0xff));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, bsum = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        bsum = (bsum + a) % 65521;
    }
    // The Adler-32 checksum of the raw rows goes in high byte first, unlike the block lengths
    // above.
    put32(z, (bsum << 16) | a);

    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    // The explicit length 5 keeps the zero bytes; a plain literal would stop at the first one.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace tolvsrv
