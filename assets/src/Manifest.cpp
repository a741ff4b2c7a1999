/*
 * Turns the JSON list of atlases, single pictures, character maps, music and board settings into
 * plain structures, with atlas frames found by name. load reads the text and hands it to parse,
 * which empties the object and then fills it section by section. Atlas frames and separate picture
 * files both go through readPicture, which expands a numbered range into one PictureDesc per
 * number. Once the atlases are read, a name index is built over them, and atlasOf and frame answer
 * from it. Use the contents only after a true result, since a failure stops parse halfway.
 */
#include "Manifest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "json/Json.h"

namespace assets {
namespace {

double num(const cJSON* obj, const char* key, double fallback) {
    return json::number(obj, key).value_or(fallback);
}

// The strings of a list field, in order; other entries are skipped.
std::vector<std::string> texts(const cJSON* obj, const char* key) {
    std::vector<std::string> out;
    for (const cJSON* e : json::items(json::get(obj, key)))
        if (auto t = json::asText(e)) out.push_back(*t);
    return out;
}

// A field of two whole numbers ([w, h], [from, to]). Absent or not an array: false. An entry
// that is not a whole number reads as 0, which the callers refuse as a size.
bool pairOf(const cJSON* obj, const char* key, int* a, int* b, bool* wrongLength = nullptr) {
    const cJSON* arr = json::array(obj, key);
    if (!arr) return false;
    // The length check keeps the loop below inside v. The flag lets readPicture tell a malformed
    // range such as [1, 2, 3] from an absent one.
    if (json::size(arr) != 2) {
        if (wrongLength) *wrongLength = true;
        return false;
    }
    int v[2] = {0, 0}, i = 0;
    for (const cJSON* e : json::items(arr))
        v[i++] = json::asI32(e).value_or(0);
    *a = v[0];
    *b = v[1];
    return true;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// With "%03d" the value 7 becomes "007". A format refused by the check below gives the plain "7"
// rather than an error.
std::string formatIndex(const std::string& fmt, int value) {
    // Only integer conversions are allowed, so a hostile format cannot read the stack.
    if (fmt.find('%') == std::string::npos || fmt.find('s') != std::string::npos ||
        fmt.find('n') != std::string::npos || fmt.size() > 8)
        return std::to_string(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    return buf;
}

// Pictures without a size take it from the number of cells they cover.
void defaultSize(PictureDesc& p) {
    int n = static_cast<int>(p.number("cells", 1));
    if (n < 1) n = 1;
    // A house needs room above its ground cells: with cells = 2 it is 200 wide and 100 + 70 + 60 =
    // 230 high, while other kinds get 200 by 100.
    if (p.kind == "house") {
        p.width = 100 * n;
        p.height = 50 * n + 70 + 30 * n;
    } else {
        p.width = 100 * n;
        p.height = 50 * n;
    }
}

// Appends one picture, or one per number of its range, to `out`. On failure the frames already
// appended stay there, so the caller has to give up on the whole manifest.
bool readPicture(const cJSON* item, std::vector<PictureDesc>* out, std::string* error) {
    if (!cJSON_IsObject(item)) {
        *error = "picture entry is not an object";
        return false;
    }
    PictureDesc base;
    base.name = json::textOr(item, "n");
    base.kind = json::textOr(item, "d", "panel");
    base.label = json::textOr(item, "t");
    base.colour = json::textOr(item, "c");
    // The result is ignored on purpose: without a usable pair both sizes stay 0, which further
    // down means "work it out from the cells".
    pairOf(item, "s", &base.width, &base.height);
    for (const cJSON* p : json::items(json::object(item, "p"))) {
        if (auto t = json::asText(p)) {
            base.params[p->string] = *t;
        } else if (auto v = json::asNumber(p)) {
            // Numbers are stored as text, 0.5 as "0.5", so that all parameters share one map;
            // PictureDesc::number turns them back.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", *v);
            base.params[p->string] = buf;
        }
    }
    if (base.name.empty()) {
        *error = "picture without a name";
        return false;
    }
    int from = 0, to = 0;
    bool wrongRange = false;
    bool ranged = pairOf(item, "r", &from, &to, &wrongRange);
    // Only a size with both sides 0 counts as missing. A pair such as [0, 50] counts as given and
    // is refused by the size check.
    bool sized = base.width != 0 || base.height != 0;
    if (!ranged && !wrongRange) {
        if (!sized) defaultSize(base);
        if (base.width <= 0 || base.height <= 0 || base.width > 4096 || base.height > 4096) {
            *error = "bad size for " + base.name;
            return false;
        }
        out->push_back(base);
        return true;
    }
    if (wrongRange) {
        *error = "range of " + base.name + " needs two numbers";
        return false;
    }
    // Both ends belong to the range, so [3, 3] is one frame and the largest allowed range is 1001
    // frames.
    if (to < from || to - from > 1000) {
        *error = "bad range for " + base.name;
        return false;
    }
    std::string fmt = json::textOr(item, "f", "%d");
    // A sequence split over several atlases keeps one frame count for the whole motion.
    int total = static_cast<int>(base.number("frames", to - from + 1));
    // For the second half of an eight-frame motion, "r": [4, 7] with frames = 8 and first = 0
    // gives frame 4 to 7 of 8. Without these parameters it would be frame 0 to 3 of 4.
    int first = static_cast<int>(base.number("first", from));
    for (int i = from; i <= to; ++i) {
        PictureDesc p = base;
        std::string idx = formatIndex(fmt, i);
        std::string plain = std::to_string(i);
        // Only the name takes the formatted number; label and parameters take the plain one. With
        // "%02d" and i = 3 the name gets "03" and the label "3".
        replaceAll(p.name, "{i}", idx);
        replaceAll(p.label, "{i}", plain);
        for (auto& kv : p.params)
            replaceAll(kv.second, "{i}", plain);
        p.frame = i - first;
        p.frames = total;
        // This has to follow the replacement in the parameters: a "cells" value of "{i}" then
        // gives each frame its own size, such as 300 by 150 for i = 3 when the kind is not
        // "house".
        if (!sized) defaultSize(p);
        if (p.width <= 0 || p.height <= 0 || p.width > 4096 || p.height > 4096) {
            *error = "bad size for " + p.name;
            return false;
        }
        out->push_back(p);
    }
    return true;
}

}  // namespace

Rgba parseColour(const std::string& text, Rgba fallback) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return fallback;
    char* end = nullptr;
    // strtoul stops at the first character that is not a hex digit, so "#12zz56" leaves `end`
    // before the end of the text and gives the fallback.
    unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
    if (*end != '\0') return fallback;
    Rgba c;
    // Eight digits carry alpha in the lowest byte: "#ff800040" gives 255, 128, 0, 64. With six
    // digits alpha keeps its default of 255.
    if (text.size() == 9) {
        c.r = (v >> 24) & 0xff;
        c.g = (v >> 16) & 0xff;
        c.b = (v >> 8) & 0xff;
        c.a = v & 0xff;
    } else {
        c.r = (v >> 16) & 0xff;
        c.g = (v >> 8) & 0xff;
        c.b = v & 0xff;
    }
    return c;
}

std::string PictureDesc::param(const std::string& key, const std::string& fallback) const {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

double PictureDesc::number(const std::string& key, double fallback) const {
    auto it = params.find(key);
    if (it == params.end()) return fallback;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // An unmoved `end` means no number was found, so "abc" gives the fallback. Text after a number
    // is ignored: "12px" gives 12.
    return end == it->second.c_str() ? fallback : v;
}

bool Manifest::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), error);
}

bool Manifest::parse(const std::string& text, std::string* error) {
    *this = Manifest();
    json::Ptr root = json::parse(text);
    if (!root || !cJSON_IsObject(root.get())) {
        *error = "manifest is not a JSON object";
        return false;
    }
    // A text that is not a valid colour still counts, as opaque black, while an entry that is not
    // a string is dropped by texts and makes the count wrong.
    for (const auto& c : texts(root.get(), "seat_colours"))
        m_seatColours.push_back(parseColour(c, Rgba{}));
    if (m_seatColours.size() != 4) {
        *error = "manifest needs four seat colours";
        return false;
    }
    m_syncAtlases = texts(root.get(), "sync_atlases");

    const cJSON* atlases = json::array(root.get(), "atlases");
    if (!atlases) {
        *error = "manifest has no atlases";
        return false;
    }
    for (const cJSON* a : json::items(atlases)) {
        AtlasDesc atlas;
        atlas.name = json::textOr(a, "name");
        atlas.trim = json::boolOr(a, "trim", true);
        if (atlas.name.empty()) {
            *error = "atlas without a name";
            return false;
        }
        for (const cJSON* f : json::items(json::get(a, "frames")))
            if (!readPicture(f, &atlas.frames, error)) return false;
        if (atlas.frames.empty()) {
            *error = "atlas " + atlas.name + " has no frames";
            return false;
        }
        m_atlases.push_back(std::move(atlas));
    }
    // The index holds positions instead of pointers, so it stays valid when the Manifest is copied
    // or moved.
    for (size_t ai = 0; ai < m_atlases.size(); ++ai) {
        for (size_t fi = 0; fi < m_atlases[ai].frames.size(); ++fi) {
            const std::string& n = m_atlases[ai].frames[fi].name;
            // emplace refuses a key that exists already. Names must be unique across all atlases,
            // because lookups give only the frame name.
            if (!m_index.emplace(n, std::make_pair(ai, fi)).second) {
                *error = "frame " + n + " appears twice";
                return false;
            }
        }
    }

    // These pictures are not put in the index, so frame and atlasOf do not find them.
    for (const cJSON* f : json::items(json::get(root.get(), "files")))
        if (!readPicture(f, &m_files, error)) return false;

    for (const cJSON* c : json::items(json::get(root.get(), "charmaps"))) {
        CharMapDesc cm;
        cm.path = json::textOr(c, "n");
        cm.chars = json::textOr(c, "chars");
        cm.colour = json::textOr(c, "c", "#ffffff");
        pairOf(c, "glyph", &cm.glyphWidth, &cm.glyphHeight);
        if (cm.path.empty() || cm.chars.empty() || cm.glyphWidth <= 0 || cm.glyphHeight <= 0) {
            *error = "bad character map entry";
            return false;
        }
        m_charMaps.push_back(cm);
    }

    // Without this section the tune keeps zero seconds and no notes, for which MusicWriter::wav
    // puts in its own defaults.
    if (const cJSON* music = json::object(root.get(), "music")) {
        m_music.path = json::textOr(music, "n");
        m_music.seconds = num(music, "seconds", 2);
        m_music.rate = static_cast<int>(num(music, "rate", 22050));
        for (const cJSON* n : json::items(json::get(music, "notes")))
            if (auto v = json::asI32(n)) m_music.notes.push_back(*v);
    }

    if (const cJSON* mp = json::object(root.get(), "maps")) {
        m_maps.boards = json::textOr(mp, "boards");
        m_maps.guide = json::textOr(mp, "guide");
        m_maps.iconDir = json::textOr(mp, "icon_dir", "img/maps/map_ico");
        m_maps.picDir = json::textOr(mp, "pic_dir", "img/maps");
        m_maps.icons = texts(mp, "icons");
        const cJSON* fb = json::get(mp, "fallback");
        m_maps.fallbackWidth = static_cast<int>(num(fb, "width", 2400));
        m_maps.fallbackHeight = static_cast<int>(num(fb, "height", 1400));
    }

    if (const cJSON* hf = json::object(root.get(), "house_files")) {
        m_houseFiles.dir = json::textOr(hf, "dir");
        m_houseFiles.atlas = json::textOr(hf, "atlas");
        m_houseFiles.prefixes = texts(hf, "prefixes");
    }
    return true;
}

Rgba Manifest::seatColour(int seat) const {
    // A seat outside the list gets a neutral grey, which also covers a Manifest that has not been
    // filled yet.
    if (seat < 0 || seat >= static_cast<int>(m_seatColours.size())) return Rgba{150, 150, 150, 255};
    return m_seatColours[seat];
}

std::vector<std::string> Manifest::frameNames() const {
    std::vector<std::string> names;
    for (const auto& a : m_atlases)
        for (const auto& f : a.frames)
            names.push_back(f.name);
    return names;
}

// The pointer leads into this object's own storage, as does the one from frame, so neither may be
// used after the next parse or after the Manifest is gone.
const AtlasDesc* Manifest::atlasOf(const std::string& frame) const {
    auto it = m_index.find(frame);
    return it == m_index.end() ? nullptr : &m_atlases[it->second.first];
}

const PictureDesc* Manifest::frame(const std::string& name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_atlases[it->second.first].frames[it->second.second];
}

}  // namespace assets
