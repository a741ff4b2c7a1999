/*
 * Writes the property list that tells a sprite loader where each frame lies in the sheet and how
 * it sat in its untrimmed picture. PlistWriter::write makes one entry per frame in the order
 * given, then the metadata, and returns the text without touching the disk. Names pass through
 * escape and offsets through number.
 */
#include "PlistWriter.h"

#include <cstdio>
#include <sstream>

namespace assets {
namespace {

// Working character by character keeps the "&" of an inserted entity from being escaped again:
// "a<b" becomes "a&lt;b".
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Half-pixel offsets are exact in binary, so "%g" writes them without loss.
std::string number(double v) {
    char buf[32];
    // A negative zero compares equal to 0 and is replaced, so the text never reads "-0".
    std::snprintf(buf, sizeof buf, "%g", v == 0 ? 0.0 : v);
    return buf;
}

}  // namespace

std::string PlistWriter::write(const std::vector<PlistFrame>& frames,
                               const std::string& textureFile, int width, int height) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      << "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
    for (const auto& f : frames) {
        const PackedRect& r = f.rect;
        // An untrimmed frame is its own source, which makes both offsets come out as 0.
        bool trimmed = f.sourceWidth > 0 && f.sourceHeight > 0;
        PackedRect s = trimmed ? f.source : PackedRect{0, 0, r.w, r.h};
        int sw = trimmed ? f.sourceWidth : r.w, sh = trimmed ? f.sourceHeight : r.h;
        // Picture rows count downwards but the offset counts upwards, so y is subtracted the other
        // way round. A 4 by 6 box at (2, 1) in a 10 by 10 picture gives ox = 2 + 2 - 5 = -1 and oy
        // = 5 - (1 + 3) = 1.
        double ox = s.x + s.w / 2.0 - sw / 2.0, oy = sh / 2.0 - (s.y + s.h / 2.0);
        o << "    <key>" << escape(f.name) << "</key>\n    <dict>\n"
          << "      <key>frame</key>\n      <string>{{" << r.x << "," << r.y << "},{" << r.w << ","
          << r.h << "}}</string>\n"
          << "      <key>offset</key>\n      <string>{" << number(ox) << "," << number(oy)
          << "}</string>\n"
          << "      <key>rotated</key>\n      <false/>\n"
          << "      <key>sourceColorRect</key>\n      <string>{{" << s.x << "," << s.y << "},{"
          << s.w << "," << s.h << "}}</string>\n"
          << "      <key>sourceSize</key>\n      <string>{" << sw << "," << sh << "}</string>\n"
          << "    </dict>\n";
    }
    o << "  </dict>\n  <key>metadata</key>\n  <dict>\n"
      << "    <key>format</key>\n    <integer>2</integer>\n"
      << "    <key>realTextureFileName</key>\n    <string>" << escape(textureFile) << "</string>\n"
      << "    <key>size</key>\n    <string>{" << width << "," << height << "}</string>\n"
      << "    <key>textureFileName</key>\n    <string>" << escape(textureFile) << "</string>\n"
      << "  </dict>\n</dict>\n</plist>\n";
    return o.str();
}

}  // namespace assets
