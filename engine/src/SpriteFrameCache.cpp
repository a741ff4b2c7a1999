/*
 * Reads property-list atlas descriptions and keeps their frames by name for sprites to look up. A
 * load finds the atlas picture, gets its texture from the texture cache, and lets parse turn each
 * entry into a SpriteFrame. Several layouts of the description are accepted, chosen by the format
 * number in its metadata. The names that came from each file are kept too, so that one file's
 * frames can be removed together, and failed lookups are collected until they are reset.
 */
#include "engine/SpriteFrameCache.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

using tinyxml2::XMLElement;

// The value element that follows <key>name</key> inside a <dict>, or nullptr.
const XMLElement* valueOf(const XMLElement* dict, const char* key) {
    // Accepting a null dict lets lookups be nested without checks in between; a missing level
    // gives nullptr at the end.
    if (!dict) return nullptr;
    for (const XMLElement* k = dict->FirstChildElement("key"); k;
         k = k->NextSiblingElement("key")) {
        const char* text = k->GetText();
        if (text && std::string(text) == key) return k->NextSiblingElement();
    }
    return nullptr;
}

std::string stringOf(const XMLElement* e) {
    return e && e->GetText() ? std::string(e->GetText()) : std::string();
}

bool boolOf(const XMLElement* e) {
    if (!e) return false;
    std::string n = e->Name();
    if (n == "true") return true;
    if (n == "false") return false;
    // Values written as numbers count too: text of 1 is true, and 0 or text that is not a number
    // is false.
    return std::atoi(stringOf(e).c_str()) != 0;
}

float numberOf(const XMLElement* e) {
    return e ? std::strtof(stringOf(e).c_str(), nullptr) : 0;
}

// "{a,b}" -> a, b; "{{a,b},{c,d}}" -> a, b, c, d. Returns how many numbers were read.
int numbersIn(const std::string& s, float* out, int max) {
    int n = 0;
    const char* p = s.c_str();
    // Braces, commas and spaces are stepped over, so nesting does not matter. Reading ends at max,
    // which must not exceed the room in out.
    while (*p && n < max) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            out[n++] = std::strtof(p, &end);
            if (end == p) break;
            p = end;
        } else {
            ++p;
        }
    }
    return n;
}

// r is written only when four numbers were found, so the caller's value survives a failure.
bool rectOf(const XMLElement* e, Rect& r) {
    float v[4];
    if (numbersIn(stringOf(e), v, 4) != 4) return false;
    r = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

// Leaves a and b untouched on failure, which lets callers ignore the result and keep their
// defaults.
bool pairOf(const XMLElement* e, float& a, float& b) {
    float v[2];
    if (numbersIn(stringOf(e), v, 2) != 2) return false;
    a = v[0];
    b = v[1];
    return true;
}

std::string dirOf(const std::string& path) {
    // The slash is kept so that a file name can be appended: "ui/menu.plist" gives "ui/", and a
    // bare name gives an empty string.
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    auto data = FileUtils::getInstance()->getDataFromFile(plist);
    if (!data) {
        log("atlas description not found: %s", plist.c_str());
        return false;
    }
    // Find the texture name before loading anything.
    tinyxml2::XMLDocument doc;
    std::string texPath;
    // A parse error is not reported here; the fallback name is tried, and parse reports the error
    // once a texture has been found.
    if (doc.Parse(data->data(), data->size()) == tinyxml2::XML_SUCCESS) {
        const XMLElement* root = doc.FirstChildElement("plist");
        const XMLElement* top = root ? root->FirstChildElement("dict") : nullptr;
        const XMLElement* meta = valueOf(top, "metadata");
        std::string name = stringOf(valueOf(meta, "textureFileName"));
        if (name.empty()) name = stringOf(valueOf(meta, "realTextureFileName"));
        // The picture's name is taken relative to the folder of the description.
        if (!name.empty()) texPath = dirOf(plist) + name;
    }
    if (texPath.empty()) {
        // Without a name in the metadata, the picture is expected beside the description:
        // "ui/menu.plist" leads to "ui/menu.png".
        auto dot = plist.find_last_of('.');
        texPath = (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
    }
    Texture* tex = Director::getInstance()->textureCache().addImage(texPath);
    if (!tex) {
        log("atlas %s has no picture %s", plist.c_str(), texPath.c_str());
        return false;
    }
    return parse(plist, tex, *data);
}

// For callers that already have the texture; the picture named in the metadata is not looked at.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture* texture) {
    auto data = FileUtils::getInstance()->getDataFromFile(plist);
    if (!data) {
        log("atlas description not found: %s", plist.c_str());
        return false;
    }
    return parse(plist, texture, *data);
}

// Returns false only when the document as a whole cannot be used. Single bad entries are logged
// and skipped, and the call still returns true.
bool SpriteFrameCache::parse(const std::string& plist, Texture* texture, const std::string& text) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        log("atlas description %s is not a property list: %s", plist.c_str(), doc.ErrorStr());
        return false;
    }
    const XMLElement* root = doc.FirstChildElement("plist");
    const XMLElement* top = root ? root->FirstChildElement("dict") : nullptr;
    const XMLElement* frames = valueOf(top, "frames");
    if (!frames || std::string(frames->Name()) != "dict") {
        log("atlas description %s has no frames", plist.c_str());
        return false;
    }
    // Missing metadata or a missing format number reads as 0, which selects the layout with
    // separate number keys.
    int format = static_cast<int>(numberOf(valueOf(valueOf(top, "metadata"), "format")));

    // Frames are held here by reference until the loop ends, and only then enter the cache.
    std::vector<std::pair<std::string, RefPtr<SpriteFrame>>> parsed;
    for (const XMLElement* k = frames->FirstChildElement("key"); k;
         k = k->NextSiblingElement("key")) {
        std::string name = stringOf(k);
        // In a property list a key's value is the element right after it.
        const XMLElement* fd = k->NextSiblingElement();
        if (name.empty() || !fd || std::string(fd->Name()) != "dict") {
            log("atlas %s: frame entry '%s' skipped", plist.c_str(), name.c_str());
            continue;
        }
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        bool ok = true;
        if (format == 0) {
            rect = Rect(numberOf(valueOf(fd, "x")), numberOf(valueOf(fd, "y")),
                        numberOf(valueOf(fd, "width")), numberOf(valueOf(fd, "height")));
            offset = Vec2(numberOf(valueOf(fd, "offsetX")), numberOf(valueOf(fd, "offsetY")));
            original = Size(numberOf(valueOf(fd, "originalWidth")),
                            numberOf(valueOf(fd, "originalHeight")));
        } else if (format == 3) {
            // ok records only whether the rectangle was readable; a missing offset or source size
            // has a fallback and does not reject the frame.
            ok = rectOf(valueOf(fd, "textureRect"), rect);
            rotated = boolOf(valueOf(fd, "textureRotated"));
            pairOf(valueOf(fd, "spriteOffset"), offset.x, offset.y);
            if (!pairOf(valueOf(fd, "spriteSourceSize"), original.width, original.height))
                original = rect.size;
        } else {
            ok = rectOf(valueOf(fd, "frame"), rect);
            rotated = boolOf(valueOf(fd, "rotated"));
            if (!pairOf(valueOf(fd, "sourceSize"), original.width, original.height))
                original = rect.size;
            // With no offset but a sourceColorRect, the offset is worked out from centres. For a
            // 100x80 source and box {{30,10},{20,20}}, the box's centre is (40,20), so the offset
            // is 40-50 = -10 across and 40-20 = 20 up.
            Rect colour;
            if (!pairOf(valueOf(fd, "offset"), offset.x, offset.y) &&
                rectOf(valueOf(fd, "sourceColorRect"), colour)) {
                // No offset given: the trimmed box's place in the source (y down) says it.
                offset.x = colour.midX() - original.width / 2;
                offset.y = original.height / 2 - colour.midY();
            }
        }
        // An absent or zero source size means the frame counts as untrimmed.
        if (original.width <= 0 || original.height <= 0) original = rect.size;
        if (!ok || rect.size.width < 0 || rect.size.height < 0) {
            log("atlas %s: frame '%s' has no usable rectangle", plist.c_str(), name.c_str());
            continue;
        }
        // An empty texture has no size to compare with, so its frames are accepted unchecked.
        if (texture && !texture->empty()) {
            // The rectangle's size is upright, so a rotated 30x50 frame covers 50 across and 30
            // down in the picture.
            float rw = rotated ? rect.size.height : rect.size.width;
            float rh = rotated ? rect.size.width : rect.size.height;
            if (rect.minX() < 0 || rect.minY() < 0 || rect.minX() + rw > texture->pixelWidth() ||
                rect.minY() + rh > texture->pixelHeight()) {
                log("atlas %s: frame '%s' lies outside its picture", plist.c_str(), name.c_str());
                continue;
            }
        }
        parsed.emplace_back(name, SpriteFrame::create(texture, rect, rotated, offset, original));
    }
    auto& names = m_byFile[plist];
    for (auto& [name, frame] : parsed) {
        // A name that already exists is replaced by the newer frame; a sprite holding the old one
        // keeps it.
        m_frames[name] = frame;
        names.push_back(name);
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame) m_frames[name] = frame;
}

// The cache owns the frame it returns, so a caller that keeps it must hold its own reference. A
// failed lookup by a non-empty name is noted in m_missing.
SpriteFrame* SpriteFrameCache::spriteFrame(const std::string& name) const {
    auto it = m_frames.find(name);
    if (it != m_frames.end()) return it->second.get();
    if (!name.empty()) m_missing.insert(name);
    return nullptr;
}

std::set<std::string> SpriteFrameCache::missingFrames() const {
    return m_missing;
}

void SpriteFrameCache::resetMissingFrames() {
    m_missing.clear();
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const {
    return m_frames.count(name) != 0;
}

// The name stays in its file's list; removing that file later just erases nothing for it.
void SpriteFrameCache::removeSpriteFrame(const std::string& name) {
    m_frames.erase(name);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = m_byFile.find(plist);
    if (it == m_byFile.end()) return;
    for (const auto& n : it->second)
        m_frames.erase(n);
    m_byFile.erase(it);
}

// Names noted as missing survive this; resetMissingFrames drops them.
void SpriteFrameCache::clear() {
    m_frames.clear();
    m_byFile.clear();
}

std::vector<std::string> SpriteFrameCache::framesOfFile(const std::string& plist) const {
    auto it = m_byFile.find(plist);
    return it == m_byFile.end() ? std::vector<std::string>() : it->second;
}

}  // namespace engine
