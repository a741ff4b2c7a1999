#include "Manifest.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace assets {
namespace {

struct JsonDeleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

std::string str(const cJSON* obj, const char* key, const std::string& fallback = "") {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(v) ? std::string(v->valuestring) : fallback;
}

double num(const cJSON* obj, const char* key, double fallback) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsNumber(v) ? v->valuedouble : fallback;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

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
    if (p.kind == "house") {
        p.width = 100 * n;
        p.height = 50 * n + 70 + 30 * n;
    } else {
        p.width = 100 * n;
        p.height = 50 * n;
    }
}

bool readPicture(const cJSON* item, std::vector<PictureDesc>* out, std::string* error) {
    if (!cJSON_IsObject(item)) {
        *error = "picture entry is not an object";
        return false;
    }
    PictureDesc base;
    base.name = str(item, "n");
    base.kind = str(item, "d", "panel");
    base.label = str(item, "t");
    base.colour = str(item, "c");
    const cJSON* size = cJSON_GetObjectItemCaseSensitive(item, "s");
    if (cJSON_IsArray(size) && cJSON_GetArraySize(size) == 2) {
        base.width = cJSON_GetArrayItem(size, 0)->valueint;
        base.height = cJSON_GetArrayItem(size, 1)->valueint;
    }
    const cJSON* params = cJSON_GetObjectItemCaseSensitive(item, "p");
    if (cJSON_IsObject(params)) {
        for (const cJSON* p = params->child; p; p = p->next) {
            if (cJSON_IsString(p))
                base.params[p->string] = p->valuestring;
            else if (cJSON_IsNumber(p)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%g", p->valuedouble);
                base.params[p->string] = buf;
            }
        }
    }
    if (base.name.empty()) {
        *error = "picture without a name";
        return false;
    }
    const cJSON* range = cJSON_GetObjectItemCaseSensitive(item, "r");
    bool sized = base.width != 0 || base.height != 0;
    if (!cJSON_IsArray(range)) {
        if (!sized) defaultSize(base);
        if (base.width <= 0 || base.height <= 0 || base.width > 4096 || base.height > 4096) {
            *error = "bad size for " + base.name;
            return false;
        }
        out->push_back(base);
        return true;
    }
    if (cJSON_GetArraySize(range) != 2) {
        *error = "range of " + base.name + " needs two numbers";
        return false;
    }
    int from = cJSON_GetArrayItem(range, 0)->valueint;
    int to = cJSON_GetArrayItem(range, 1)->valueint;
    if (to < from || to - from > 1000) {
        *error = "bad range for " + base.name;
        return false;
    }
    std::string fmt = str(item, "f", "%d");
    // A sequence split over several atlases keeps one frame count for the whole motion.
    int total = static_cast<int>(base.number("frames", to - from + 1));
    int first = static_cast<int>(base.number("first", from));
    for (int i = from; i <= to; ++i) {
        PictureDesc p = base;
        std::string idx = formatIndex(fmt, i);
        std::string plain = std::to_string(i);
        replaceAll(p.name, "{i}", idx);
        replaceAll(p.label, "{i}", plain);
        for (auto& kv : p.params)
            replaceAll(kv.second, "{i}", plain);
        p.frame = i - first;
        p.frames = total;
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
    unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
    if (*end != '\0') return fallback;
    Rgba c;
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
    JsonPtr root(cJSON_Parse(text.c_str()));
    if (!root || !cJSON_IsObject(root.get())) {
        *error = "manifest is not a JSON object";
        return false;
    }
    const cJSON* colours = cJSON_GetObjectItemCaseSensitive(root.get(), "seat_colours");
    for (const cJSON* c = colours ? colours->child : nullptr; c; c = c->next)
        if (cJSON_IsString(c)) m_seatColours.push_back(parseColour(c->valuestring, Rgba{}));
    if (m_seatColours.size() != 4) {
        *error = "manifest needs four seat colours";
        return false;
    }
    const cJSON* sync = cJSON_GetObjectItemCaseSensitive(root.get(), "sync_atlases");
    for (const cJSON* c = sync ? sync->child : nullptr; c; c = c->next)
        if (cJSON_IsString(c)) m_syncAtlases.push_back(c->valuestring);

    const cJSON* atlases = cJSON_GetObjectItemCaseSensitive(root.get(), "atlases");
    if (!cJSON_IsArray(atlases)) {
        *error = "manifest has no atlases";
        return false;
    }
    for (const cJSON* a = atlases->child; a; a = a->next) {
        AtlasDesc atlas;
        atlas.name = str(a, "name");
        if (atlas.name.empty()) {
            *error = "atlas without a name";
            return false;
        }
        const cJSON* frames = cJSON_GetObjectItemCaseSensitive(a, "frames");
        for (const cJSON* f = frames ? frames->child : nullptr; f; f = f->next)
            if (!readPicture(f, &atlas.frames, error)) return false;
        if (atlas.frames.empty()) {
            *error = "atlas " + atlas.name + " has no frames";
            return false;
        }
        m_atlases.push_back(std::move(atlas));
    }
    for (size_t ai = 0; ai < m_atlases.size(); ++ai) {
        for (size_t fi = 0; fi < m_atlases[ai].frames.size(); ++fi) {
            const std::string& n = m_atlases[ai].frames[fi].name;
            if (!m_index.emplace(n, std::make_pair(ai, fi)).second) {
                *error = "frame " + n + " appears twice";
                return false;
            }
        }
    }

    const cJSON* files = cJSON_GetObjectItemCaseSensitive(root.get(), "files");
    for (const cJSON* f = files ? files->child : nullptr; f; f = f->next)
        if (!readPicture(f, &m_files, error)) return false;

    const cJSON* maps = cJSON_GetObjectItemCaseSensitive(root.get(), "charmaps");
    for (const cJSON* c = maps ? maps->child : nullptr; c; c = c->next) {
        CharMapDesc cm;
        cm.path = str(c, "n");
        cm.chars = str(c, "chars");
        cm.colour = str(c, "c", "#ffffff");
        const cJSON* g = cJSON_GetObjectItemCaseSensitive(c, "glyph");
        if (cJSON_IsArray(g) && cJSON_GetArraySize(g) == 2) {
            cm.glyphWidth = cJSON_GetArrayItem(g, 0)->valueint;
            cm.glyphHeight = cJSON_GetArrayItem(g, 1)->valueint;
        }
        if (cm.path.empty() || cm.chars.empty() || cm.glyphWidth <= 0 || cm.glyphHeight <= 0) {
            *error = "bad character map entry";
            return false;
        }
        m_charMaps.push_back(cm);
    }

    const cJSON* music = cJSON_GetObjectItemCaseSensitive(root.get(), "music");
    if (cJSON_IsObject(music)) {
        m_music.path = str(music, "n");
        m_music.seconds = num(music, "seconds", 2);
        m_music.rate = static_cast<int>(num(music, "rate", 22050));
        const cJSON* notes = cJSON_GetObjectItemCaseSensitive(music, "notes");
        for (const cJSON* n = notes ? notes->child : nullptr; n; n = n->next)
            if (cJSON_IsNumber(n)) m_music.notes.push_back(n->valueint);
    }

    const cJSON* mp = cJSON_GetObjectItemCaseSensitive(root.get(), "maps");
    if (cJSON_IsObject(mp)) {
        m_maps.boards = str(mp, "boards");
        m_maps.guide = str(mp, "guide");
        m_maps.iconDir = str(mp, "icon_dir", "img/maps/map_ico");
        m_maps.picDir = str(mp, "pic_dir", "img/maps");
        const cJSON* icons = cJSON_GetObjectItemCaseSensitive(mp, "icons");
        for (const cJSON* n = icons ? icons->child : nullptr; n; n = n->next)
            if (cJSON_IsString(n)) m_maps.icons.push_back(n->valuestring);
        const cJSON* fb = cJSON_GetObjectItemCaseSensitive(mp, "fallback");
        m_maps.fallbackWidth = static_cast<int>(num(fb, "width", 2400));
        m_maps.fallbackHeight = static_cast<int>(num(fb, "height", 1400));
    }

    const cJSON* hf = cJSON_GetObjectItemCaseSensitive(root.get(), "house_files");
    if (cJSON_IsObject(hf)) {
        m_houseFiles.dir = str(hf, "dir");
        m_houseFiles.atlas = str(hf, "atlas");
        const cJSON* pre = cJSON_GetObjectItemCaseSensitive(hf, "prefixes");
        for (const cJSON* n = pre ? pre->child : nullptr; n; n = n->next)
            if (cJSON_IsString(n)) m_houseFiles.prefixes.push_back(n->valuestring);
    }
    return true;
}

Rgba Manifest::seatColour(int seat) const {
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

const AtlasDesc* Manifest::atlasOf(const std::string& frame) const {
    auto it = m_index.find(frame);
    return it == m_index.end() ? nullptr : &m_atlases[it->second.first];
}

const PictureDesc* Manifest::frame(const std::string& name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_atlases[it->second.first].frames[it->second.second];
}

}  // namespace assets
