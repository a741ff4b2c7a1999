// Checks the resource tree the build drew: every manifest entry is there, every property list
// is well formed and its frames lie inside their texture, and the pictures show what they
// should (distinct dice faces, frames of an animation that differ).
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "BoardPainter.h"
#include "BuiltManifest.h"
#include "Canvas.h"
#include "PngFile.h"

namespace {

const std::string kRes = TOLV_RES_DIR;

// One frame's entry as read from a property list: where its box lies in the atlas, how large the
// untrimmed picture was, and where the box sat within that picture.
struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
    int sourceW = 0, sourceH = 0;
    int colourX = 0, colourY = 0, colourW = 0, colourH = 0;  // sourceColorRect
    // Distance from the centre of the source picture to the centre of the box, with y pointing up.
    float offsetX = 0, offsetY = 0;
    // Starts as true, the value the tests refuse, so an entry that was never filled in cannot pass
    // as unrotated.
    bool rotated = true;
};

// What the tests need from one description. Frames are keyed by name, so a name listed twice
// leaves a single entry and the count no longer matches the manifest.
struct Plist {
    std::map<std::string, FrameRect> frames;
    std::string texture;
    int format = 0;
};

// The value element that follows <key>name</key> in a <dict>.
const tinyxml2::XMLElement* valueOf(const tinyxml2::XMLElement* dict, const char* name) {
    // Looks at the direct children, so a key of the same name inside a nested dictionary is not
    // matched. A null dict gives null, which lets callers chain lookups and check once at the end.
    for (const auto* k = dict ? dict->FirstChildElement("key") : nullptr; k;
         k = k->NextSiblingElement("key"))
        if (k->GetText() && std::string(k->GetText()) == name) return k->NextSiblingElement();
    return nullptr;
}

// Reads strictly, where the engine might be lenient: a missing or misshapen part fails the whole
// file. On false, error says why, and out may already hold the frames read before the bad one.
bool readPlist(const std::string& path, Plist* out, std::string* error) {
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        *error = "not well-formed XML";
        return false;
    }
    const auto* root = doc.FirstChildElement("plist");
    const auto* top = root ? root->FirstChildElement("dict") : nullptr;
    const auto* frames = valueOf(top, "frames");
    const auto* meta = valueOf(top, "metadata");
    // A missing root or top dictionary arrives here as null too, through valueOf.
    if (!frames || !meta || std::string(frames->Name()) != "dict") {
        *error = "no frames or metadata dictionary";
        return false;
    }
    const auto* format = valueOf(meta, "format");
    const auto* texture = valueOf(meta, "textureFileName");
    if (!format || !texture || !texture->GetText()) {
        *error = "metadata lacks format or textureFileName";
        return false;
    }
    // Text that is not a number reads as 0, which the test then refuses, since it expects 2.
    out->format = format->IntText(0);
    out->texture = texture->GetText();
    for (const auto* k = frames->FirstChildElement("key"); k; k = k->NextSiblingElement("key")) {
        // Finds the dictionary after this key. When there is none, d is null, the five lookups
        // below return null as well and the entry is reported as bad.
        const auto* d = k->NextSiblingElement("dict");
        const auto* f = valueOf(d, "frame");
        const auto* s = valueOf(d, "sourceSize");
        const auto* r = valueOf(d, "rotated");
        const auto* c = valueOf(d, "sourceColorRect");
        const auto* o = valueOf(d, "offset");
        // The count sscanf returns tells whether all the numbers were there: "{{2,2},{120,150}}"
        // gives x 2, y 2, w 120, h 150 and a result of 4.
        FrameRect rect;
        if (!f || !s || !r || !c || !o || !f->GetText() || !s->GetText() || !c->GetText() ||
            !o->GetText() ||
            std::sscanf(f->GetText(), "{{%d,%d},{%d,%d}}", &rect.x, &rect.y, &rect.w, &rect.h) !=
                4 ||
            std::sscanf(s->GetText(), "{%d,%d}", &rect.sourceW, &rect.sourceH) != 2 ||
            std::sscanf(c->GetText(), "{{%d,%d},{%d,%d}}", &rect.colourX, &rect.colourY,
                        &rect.colourW, &rect.colourH) != 4 ||
            std::sscanf(o->GetText(), "{%f,%f}", &rect.offsetX, &rect.offsetY) != 2) {
            *error = std::string("bad entry for ") + (k->GetText() ? k->GetText() : "?");
            return false;
        }
        // A boolean in a property list is an element named true or false without text, so the name
        // carries the value.
        rect.rotated = std::string(r->Name()) == "true";
        out->frames[k->GetText()] = rect;
    }
    return true;
}

// The picture one frame stands for: its pixels cut out of the atlas and put back where they lay
// in the untrimmed source, the rest clear.
assets::Canvas cut(const assets::Canvas& atlas, const FrameRect& r) {
    // Sized as the source, not as the box, so trimmed frames can be compared with untrimmed files
    // pixel for pixel.
    assets::Canvas c(r.sourceW, r.sourceH);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            assets::Rgba p = atlas.pixel(r.x + x, r.y + y);
            // Four bytes to a pixel, rows of sourceW pixels. With a source 100 wide and the box at
            // (3, 2), the first pixel of the box's second row starts at byte ((2 + 1) * 100 + 3) *
            // 4 = 1212. The box has to lie inside the source for this index to be valid.
            uint8_t* d =
                &c.pixels()[(static_cast<size_t>(r.colourY + y) * r.sourceW + r.colourX + x) * 4];
            d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
        }
    return c;
}

// Whether a row or column of the frame in the atlas has a drawn pixel.
bool drawnLine(const assets::Canvas& atlas, int x, int y, int dx, int dy, int n) {
    // The step (1, 0) walks along a row and (0, 1) down a column, n pixels from the starting
    // point.
    for (int i = 0; i < n; ++i)
        if (atlas.pixel(x + i * dx, y + i * dy).a > 0) return true;
    return false;
}

struct LoadedAtlas {
    Plist plist;
    assets::Canvas picture;
};

// Reads each atlas once per program, since many tests cut frames from the same few pictures. A
// failed read is stored as well, so it is reported the first time and later calls get whatever was
// read. References handed out stay valid as more atlases are added, because a std::map does not
// move its elements.
const LoadedAtlas& atlas(const std::string& name) {
    static std::map<std::string, LoadedAtlas> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    LoadedAtlas a;
    std::string error;
    EXPECT_TRUE(readPlist(kRes + "/" + name + ".plist", &a.plist, &error)) << name << ": " << error;
    EXPECT_TRUE(assets::PngFile::read(kRes + "/" + name + ".png", &a.picture, &error)) << error;
    return cache[name] = std::move(a);
}

// Goes from the frame's name to its atlas by way of the manifest, then to its box by way of the
// property list. A name missing from either fails the test and gives an empty canvas, so the
// caller can carry on.
assets::Canvas frame(const std::string& frameName) {
    const assets::AtlasDesc* desc = builtManifest().atlasOf(frameName);
    EXPECT_NE(desc, nullptr) << frameName;
    if (!desc) return assets::Canvas();
    const LoadedAtlas& a = atlas(desc->name);
    auto it = a.plist.frames.find(frameName);
    EXPECT_NE(it, a.plist.frames.end()) << frameName;
    return it == a.plist.frames.end() ? assets::Canvas() : cut(a.picture, it->second);
}

// Counts pixels that are at all visible, half transparent ones included. Alpha is the fourth byte
// of each pixel, hence the start at 3 and the step of 4.
int opaquePixels(const assets::Canvas& c) {
    int n = 0;
    for (size_t i = 3; i < c.pixels().size(); i += 4)
        n += c.pixels()[i] > 0;
    return n;
}

}  // namespace

TEST(GeneratedTree, EveryAtlasHasAWellFormedDescriptionWithFramesInsideItsTexture) {
    for (const auto& desc : builtManifest().atlases()) {
        SCOPED_TRACE(desc.name);
        const LoadedAtlas& a = atlas(desc.name);
        EXPECT_EQ(a.plist.format, 2);
        // The description holds the bare file name, without the folder part of the atlas name.
        EXPECT_EQ(a.plist.texture, std::filesystem::path(desc.name + ".png").filename().string());
        // The texture named by the description sits next to it.
        std::string beside =
            (std::filesystem::path(kRes + "/" + desc.name).parent_path() / a.plist.texture)
                .string();
        EXPECT_TRUE(std::filesystem::exists(beside)) << beside;
        ASSERT_GT(a.picture.width(), 0);
        EXPECT_LE(std::max(a.picture.width(), a.picture.height()), 4096)
            << "too long a side for a texture";
        // Together with the lookup of each manifest frame below, equal counts rule out frames the
        // manifest does not know.
        EXPECT_EQ(a.plist.frames.size(), desc.frames.size());
        for (const auto& f : desc.frames) {
            auto it = a.plist.frames.find(f.name);
            ASSERT_NE(it, a.plist.frames.end()) << f.name;
            const FrameRect& r = it->second;
            EXPECT_FALSE(r.rotated) << f.name;
            EXPECT_EQ(r.sourceW, f.width) << f.name;
            EXPECT_EQ(r.sourceH, f.height) << f.name;
            EXPECT_GE(r.x, 0) << f.name;
            EXPECT_GE(r.y, 0) << f.name;
            // ASSERT rather than EXPECT, because the checks further down read atlas pixels inside
            // this box.
            ASSERT_LE(r.x + r.w, a.picture.width()) << f.name;
            ASSERT_LE(r.y + r.h, a.picture.height()) << f.name;
            // Trimmed: the kept box lies inside the source, the offset says the same place,
            // and the box is tight (each edge has a drawn pixel) unless nothing is drawn.
            EXPECT_EQ(r.colourW, r.w) << f.name;
            EXPECT_EQ(r.colourH, r.h) << f.name;
            EXPECT_GE(r.colourX, 0) << f.name;
            EXPECT_GE(r.colourY, 0) << f.name;
            ASSERT_LE(r.colourX + r.w, r.sourceW) << f.name;
            ASSERT_LE(r.colourY + r.h, r.sourceH) << f.name;
            // A box of 20 x 10 at (10, 5) in a source of 100 x 50 gives 10 + 10 - 50 = -30 across
            // and 25 - 5 - 5 = 15 up. The two formulas differ in sign because picture rows count
            // downwards and the offset counts upwards.
            EXPECT_FLOAT_EQ(r.offsetX, r.colourX + r.w / 2.0f - r.sourceW / 2.0f) << f.name;
            EXPECT_FLOAT_EQ(r.offsetY, r.sourceH / 2.0f - r.colourY - r.h / 2.0f) << f.name;
            // Without trimming the box must be the full picture, even if its edges are clear.
            if (!desc.trim) {
                EXPECT_EQ(r.w, f.width) << f.name;
                EXPECT_EQ(r.h, f.height) << f.name;
            } else if (drawnLine(a.picture, r.x, r.y, 1, 0, r.w)) {
                // A drawn pixel in the top row shows the picture is not blank, so the other three
                // edges need one too. A top row without any is accepted just for a blank picture.
                EXPECT_TRUE(drawnLine(a.picture, r.x, r.y + r.h - 1, 1, 0, r.w)) << f.name;
                EXPECT_TRUE(drawnLine(a.picture, r.x, r.y, 0, 1, r.h)) << f.name;
                EXPECT_TRUE(drawnLine(a.picture, r.x + r.w - 1, r.y, 0, 1, r.h)) << f.name;
            } else {
                // A clear picture keeps one clear pixel.
                EXPECT_EQ(r.w * r.h, 1) << f.name;
            }
        }
    }
}

TEST(GeneratedTree, EveryFileCharacterMapAndTheMusicExist) {
    for (const auto& f : builtManifest().files()) {
        assets::Canvas c;
        std::string error;
        ASSERT_TRUE(assets::PngFile::read(kRes + "/" + f.name, &c, &error)) << error;
        // Reading the picture back also proves it is a complete PNG, which a check for the file's
        // existence would not.
        EXPECT_EQ(c.width(), f.width) << f.name;
        EXPECT_EQ(c.height(), f.height) << f.name;
    }
    for (const auto& cm : builtManifest().charMaps()) {
        assets::Canvas c;
        std::string error;
        ASSERT_TRUE(assets::PngFile::read(kRes + "/" + cm.path, &c, &error)) << error;
        // The engine cuts glyphs by size: the strip must be exactly glyphs wide.
        EXPECT_EQ(c.width(), cm.glyphWidth * static_cast<int>(cm.chars.size())) << cm.path;
        EXPECT_EQ(c.height(), cm.glyphHeight) << cm.path;
    }
    for (const auto& id : builtManifest().maps().icons) {
        std::string icon = kRes + "/" + builtManifest().maps().iconDir + "/" + id + ".png";
        EXPECT_TRUE(std::filesystem::exists(icon)) << icon;
    }
    std::string music = kRes + "/" + builtManifest().music().path;
    ASSERT_TRUE(std::filesystem::exists(music));
    // SDL_mixer needs an open device before it loads music, so audio is brought up first. It is
    // taken down in reverse order: the music is freed, then the mixer closed, then the subsystem
    // quit.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    Mix_Music* m = Mix_LoadMUS(music.c_str());
    EXPECT_NE(m, nullptr) << Mix_GetError();
    if (m) Mix_FreeMusic(m);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(GeneratedTree, HousePicturesAreFoundFromTheRootAndMatchTheirFrames) {
    // The client reads "res/img/houses/<name>" relative to its resource root; the tree keeps
    // them under res/res/img/houses so that they resolve with the root at the build directory
    // (through the "res" search path) and with the root at the tree itself.
    const assets::HouseFilesDesc& hf = builtManifest().houseFiles();
    // The checks below rest on this folder name; a manifest that moves the pictures has to be
    // matched by the client's paths.
    ASSERT_EQ(hf.dir, "res/img/houses");
    int checked = 0;
    for (const auto& f : builtManifest().atlases()) {
        if (f.name != hf.atlas) continue;
        for (const auto& p : f.frames) {
            // The atlas may hold other pictures too; those whose names start with one of the
            // listed prefixes are also written as single files.
            bool house = false;
            for (const auto& pre : hf.prefixes)
                house = house || p.name.compare(0, pre.size(), pre) == 0;
            if (!house) continue;
            assets::Canvas file;
            std::string error;
            ASSERT_TRUE(assets::PngFile::read(kRes + "/" + hf.dir + "/" + p.name, &file, &error))
                << error;
            // The frame is put back to its untrimmed size, so equal pixels mean the file and the
            // atlas show the same picture at the same place.
            assets::Canvas inAtlas = frame(p.name);
            EXPECT_EQ(file.pixels(), inAtlas.pixels()) << p.name;
            ++checked;
        }
    }
    // At least 48 pictures must have been compared. Without this, an atlas name or a prefix that
    // matches nothing would let the test pass with no work done.
    EXPECT_GE(checked, 3 + 9 * 5);
}

TEST(GeneratedTree, DiceFacesAreDistinctAndShowTheirDots) {
    for (const char* die : {"dice0", "dice201", "dice202", "dice203", "any_dice"}) {
        std::vector<assets::Canvas> faces;
        // The face with n dots lands at index n - 1.
        for (int n = 1; n <= 6; ++n)
            faces.push_back(frame(std::string(die) + "_dot" + std::to_string(n) + ".png"));
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b)
                EXPECT_NE(faces[a].pixels(), faces[b].pixels())
                    << die << " faces " << a + 1 << " and " << b + 1;
        // More dots cover more of the face with pips: count pixels far from the body colour.
        auto pips = [](const assets::Canvas& c) {
            // The body colour is sampled at mid height, a sixth of the width from the left: x = 30
            // - 20 = 10 for a die 60 wide. A pixel counts as a pip when its three channel
            // differences add up to more than 150; the alpha test leaves out soft edges.
            assets::Rgba body = c.pixel(c.width() / 2 - c.width() / 3, c.height() / 2);
            int n = 0;
            for (int y = 0; y < c.height(); ++y)
                for (int x = 0; x < c.width(); ++x) {
                    assets::Rgba p = c.pixel(x, y);
                    if (p.a > 200 &&
                        std::abs(p.r - body.r) + std::abs(p.g - body.g) + std::abs(p.b - body.b) >
                            150)
                        ++n;
                }
            return n;
        };
        // Compares neighbouring faces from two dots up: n = 2 sets faces[1], two dots, against
        // faces[2], three dots, and n = 5 ends with five against six. The face with one dot is not
        // part of this comparison.
        for (int n = 2; n < 6; ++n)
            EXPECT_LT(pips(faces[n - 1]), pips(faces[n])) << die << " " << n;
    }
}

// The statement writes each bar's value in its right half: the caption keeps to the left one.
TEST(GeneratedTree, StatementBarsLeaveTheirRightHalfForTheValue) {
    for (const char* name :
         {"statement_exp_bar.png", "statement_coin_bar.png", "statement_wealth_bar.png"}) {
        const assets::Canvas bar = frame(name);
        // Counts nearly white, nearly solid pixels in the columns from `from` up to but not
        // including `to`, so the two halves share no column.
        auto whiteIn = [&bar](int from, int to) {
            int n = 0;
            for (int y = 0; y < bar.height(); ++y)
                for (int x = from; x < to; ++x) {
                    const assets::Rgba p = bar.pixel(x, y);
                    if (p.a > 200 && p.r > 230 && p.g > 230 && p.b > 230) ++n;
                }
            return n;
        };
        // The left half must hold some white; otherwise a bar drawn without a caption would pass
        // the check on the right half.
        EXPECT_GT(whiteIn(0, bar.width() / 2), 20) << name << ": the caption";
        EXPECT_EQ(whiteIn(bar.width() / 2, bar.width()), 0) << name;
    }
}

TEST(GeneratedTree, AnimationFramesReallyMove) {
    int sequences = 0;
    for (const auto& desc : builtManifest().atlases()) {
        // Compares each frame with the one listed just before it, so an animation is covered as
        // far as the manifest lists its frames in order.
        for (size_t i = 1; i < desc.frames.size(); ++i) {
            const auto& prev = desc.frames[i - 1];
            const auto& cur = desc.frames[i];
            // Passes over still pictures and places where one sequence ends and another begins:
            // the number must go up by one and the kind must stay the same.
            if (cur.frames <= 1 || cur.frame != prev.frame + 1 || cur.kind != prev.kind) continue;
            // Frame 1 follows frame 0 once in a sequence, so this counts sequences and not pairs.
            if (cur.frame == 1) ++sequences;
            EXPECT_NE(frame(prev.name).pixels(), frame(cur.name).pixels())
                << prev.name << " -> " << cur.name;
        }
    }
    // Guards against a manifest in which the filter above skips nearly everything and nothing is
    // compared.
    EXPECT_GT(sequences, 50);
}

TEST(GeneratedTree, HeroesCanBeToldApart) {
    // Each pose completes a frame name: "cow_" and "idle_front.0" make "cow_idle_front.0.png".
    // Whole pictures are compared, so the animals must share a pose for the difference to come
    // from the animal.
    for (const char* pose : {"idle_front.0", "run_back.3", "room_idle.10"}) {
        assets::Canvas cow = frame(std::string("cow_") + pose + ".png");
        assets::Canvas rabbit = frame(std::string("rabbit_") + pose + ".png");
        assets::Canvas pig = frame(std::string("pig_") + pose + ".png");
        EXPECT_NE(cow.pixels(), rabbit.pixels()) << pose;
        EXPECT_NE(cow.pixels(), pig.pixels()) << pose;
        EXPECT_NE(rabbit.pixels(), pig.pixels()) << pose;
        // Each animal is drawn, not an empty frame.
        EXPECT_GT(opaquePixels(cow), cow.width() * cow.height() / 8) << pose;
    }
    // Front and back views differ for the same animal.
    EXPECT_NE(frame("pig_idle_front.0.png").pixels(), frame("pig_idle_back.0.png").pixels());
}

TEST(GeneratedTree, SeatColoursMarkOwnedLotsAndEmptyPicturesStayTransparent) {
    std::vector<assets::Rgba> centres;
    for (int seat = 0; seat < 4; ++seat) {
        assets::Canvas lot = frame("seat" + std::to_string(seat) + "_1x1.png");
        // The middle of the lot carries the seat's colour, which is what players go by.
        centres.push_back(lot.pixel(lot.width() / 2, lot.height() / 2));
        // The corners of the 100 x 50 box are outside the diamond.
        EXPECT_EQ(lot.pixel(2, 2).a, 0);
    }
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            const assets::Rgba &p = centres[a], &q = centres[b];
            // The three channel differences of each pair must add up to more than 40: (200, 60,
            // 60) against (190, 50, 50) gives 30 and would fail.
            EXPECT_GT(std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b), 40)
                << a << " " << b;
        }
    EXPECT_EQ(opaquePixels(frame("empty.png")), 0);
    // A house picture is opaque on its building and clear above the roof, for the touch test.
    assets::Canvas house = frame("normal_1x1_lev1.png");
    EXPECT_EQ(house.pixel(2, 2).a, 0);
    // Sampled 30 pixels above the bottom edge at half the width, where the building stands.
    EXPECT_GT(house.pixel(house.width() / 2, house.height() - 30).a, 0);
}

TEST(GeneratedTree, MapPicturesAgreeWithTheServerBoards) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TOLV_SOURCE_DIR) / "res" / builtManifest().maps().boards;
    std::vector<fs::path> boards;
    // With an error code a missing folder gives an empty walk instead of an exception, so the
    // assertion below can report it with the path.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") boards.push_back(e.path());
    // The boards are committed: finding none means the tree moved.
    ASSERT_FALSE(boards.empty()) << "no board files in " << dir;
    for (const auto& path : boards) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        assets::Board board;
        std::string error;
        // The file's name without its extension is handed over as the board's name; the icon is
        // later looked up by the id the parsed board ends up with.
        ASSERT_TRUE(board.parse(ss.str(), path.stem().string(), &error)) << path << ": " << error;
        assets::Canvas map;
        ASSERT_TRUE(assets::PngFile::read(
            kRes + "/" + builtManifest().maps().picDir + "/" + board.pic, &map, &error))
            << error;
        // Positions on a board are in pixels of its picture, so a picture of another size would
        // put the road and the lots in the wrong places.
        EXPECT_EQ(map.width(), board.width) << path;
        EXPECT_EQ(map.height(), board.height) << path;
        for (const auto& cell : board.road) {
            assets::Point tl = assets::BoardPainter::cellTopLeft(cell.x, cell.y);
            // Road paving around the diamond's centre, towards each of its four corners.
            for (assets::Point p :
                 {assets::Point{tl.x + 28, tl.y + 25}, assets::Point{tl.x + 72, tl.y + 25},
                  assets::Point{tl.x + 50, tl.y + 12}, assets::Point{tl.x + 50, tl.y + 38}}) {
                assets::Rgba c = map.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
                // The same exact road colour as in the painter's own test; the two have to change
                // together.
                bool road = c.r == 168 && c.g == 154 && c.b == 132;
                EXPECT_TRUE(road) << path.filename() << " cell " << cell.x << "," << cell.y
                                  << " at " << p.x << "," << p.y << " rgb " << int(c.r) << " "
                                  << int(c.g) << " " << int(c.b);
            }
        }
        for (const auto& lot : board.lots) {
            // Lots marked as not valid are left undrawn, so grass is right for them.
            if (!lot.valid) continue;
            assets::Point tl = assets::BoardPainter::cellTopLeft(lot.x, lot.y);
            // Samples the centre of the anchor cell alone, which a lot covers at any size.
            assets::Rgba c = map.pixel(static_cast<int>(tl.x + 50), static_cast<int>(tl.y + 25));
            bool grass = c.g > c.r + 30 && c.g > c.b + 30;
            EXPECT_FALSE(grass) << path.filename() << " lot at " << lot.x << "," << lot.y;
        }
        // The map's icon exists for the maps the create-room pages show.
        std::string icon = kRes + "/" + builtManifest().maps().iconDir + "/" + board.id + ".png";
        EXPECT_TRUE(fs::exists(icon)) << icon;
    }
}
