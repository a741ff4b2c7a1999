/*
 * Turns a manifest into the game's asset files: atlases with their plists, single pictures, glyph
 * strips, board pictures with icons, music and an optional contact sheet. run loads the manifest,
 * font and names first, then lets a pool of threads draw the atlases, and does the rest on the
 * calling thread after the pool has joined. Drawing and packing happen in memory; files go out
 * through writePng and writeText, which also count them. The statistics and thumbnails are shared
 * between the threads and guarded by m_mutex, while the manifest and names are only read once the
 * pool starts.
 */
#include "AssetGenerator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "AtlasPacker.h"
#include "BoardPainter.h"
#include "FramePainter.h"
#include "MusicWriter.h"
#include "PlistWriter.h"
#include "PngFile.h"
#include "TextPainter.h"
#include "json/Json.h"

namespace assets {
namespace {

std::string join(const std::string& dir, const std::string& rel) {
    // An empty directory yields the relative path as it is; adding a slash would turn it into an
    // absolute one.
    if (dir.empty()) return rel;
    return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

uint64_t fileSize(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    // A size that can't be read counts as 0, so a failed query affects the byte total but not the
    // run.
    return ec ? 0 : static_cast<uint64_t>(n);
}

bool startsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

// The UI names of the hand-written "name.json", read the way the game reads it (lines
// starting with '#' are remarks). Missing or unreadable: no names, and labels fall back.
std::map<std::string, std::string> loadNames(const std::string& textResDir) {
    std::map<std::string, std::string> names;
    std::string text, joined;
    if (!readFile(join(textResDir, "name.json"), &text)) return names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Leading spaces are skipped before the test, so an indented remark is dropped as well.
        // Remarks must go before parsing because JSON has no such syntax.
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        joined += line;
    }
    json::Ptr root = json::parse(joined);
    // Entries without a key or whose value isn't text are passed over; if a key occurs twice, the
    // later text wins.
    for (const cJSON* v : json::items(root.get()))
        if (auto t = json::asText(v); t && v->string) names[v->string] = *t;
    return names;
}

// The smallest box holding every pixel with alpha > 0. A picture with none keeps one clear
// pixel, so that its frame still has a place in the sheet and draws nothing.
PackedRect drawnBox(const Canvas& c) {
    // The box starts inside out, so the first drawn pixel sets all four edges, and x1 still at -1
    // means nothing was drawn. A single pixel at (3, 5) gives the box 3, 5, 1, 1.
    int x0 = c.width(), y0 = c.height(), x1 = -1, y1 = -1;
    const uint8_t* px = c.pixels().data();
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (px[(static_cast<size_t>(y) * c.width() + x) * 4 + 3] > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return PackedRect{0, 0, 1, 1};
    return PackedRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whether two boxes hold the same pixels.
bool sameBox(const Canvas& a, const PackedRect& ra, const Canvas& b, const PackedRect& rb) {
    // Equal sizes are required before the rows are compared, because the loop reads as many bytes
    // from b as from a.
    if (ra.w != rb.w || ra.h != rb.h) return false;
    for (int y = 0; y < ra.h; ++y) {
        // Each picture is indexed with its own width and box origin, so equal drawings match even
        // if they sit at different places in their pictures.
        auto pa = a.pixels().begin() + (static_cast<size_t>(ra.y + y) * a.width() + ra.x) * 4;
        auto pb = b.pixels().begin() + (static_cast<size_t>(rb.y + y) * b.width() + rb.x) * 4;
        if (!std::equal(pa, pa + static_cast<size_t>(ra.w) * 4, pb)) return false;
    }
    return true;
}

}  // namespace

std::string AssetGenerator::resolveLabel(const std::string& label) const {
    // "@key" is the text of `key` in name.json; without it, the part after the last '_'
    // (so "@card_17" still shows 17).
    if (label.size() < 2 || label[0] != '@') return label;
    // An entry with an empty text is treated like a missing one. A lone "@" has already been
    // returned unchanged above.
    auto it = m_names.find(label.substr(1));
    if (it != m_names.end() && !it->second.empty()) return it->second;
    size_t cut = label.rfind('_');
    return cut == std::string::npos ? label.substr(1) : label.substr(cut + 1);
}

void AssetGenerator::note(const std::string& text) {
    // The mutex isn't recursive, so note must not be called by code that already holds it.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(stderr, "assetgen: %s\n", text.c_str());
    m_stats.notes.push_back(text);
}

bool AssetGenerator::writePng(const Canvas& c, const std::string& rel, std::string* error) {
    std::string path = join(m_options.outDir, rel);
    if (!PngFile::write(c, path, error)) return false;
    // The lock is taken only after the file is written, so threads encode their pictures in
    // parallel and wait for each other just for the counters.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stats.files;
    m_stats.bytes += fileSize(path);
    return true;
}

bool AssetGenerator::writeText(const std::string& rel, const std::string& text,
                               std::string* error) {
    std::string path = join(m_options.outDir, rel);
    if (!writeTextFile(path, text)) {
        *error = "cannot write " + path;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stats.files;
    m_stats.bytes += text.size();
    return true;
}

// Paints the frames of one atlas, cuts them to their drawn parts, merges equal ones, packs the
// rest and writes the sheet with its plist. It runs on several threads at once, each with a
// different index and its own painter.
bool AssetGenerator::drawAtlas(size_t index, FramePainter& painter, std::string* error) {
    const AtlasDesc& atlas = m_manifest.atlases()[index];
    std::vector<Canvas> pictures;
    std::vector<PackedRect> boxes;  // the part of each picture that goes into the sheet
    std::vector<std::pair<int, int>> sizes;
    pictures.reserve(atlas.frames.size());
    for (const auto& f : atlas.frames) {
        if (f.label.empty() || f.label[0] != '@') {
            pictures.push_back(painter.paint(f));
        } else {
            // The label is replaced in a copy, because the manifest's description is shared by all
            // threads and stays unchanged.
            PictureDesc named = f;
            named.label = resolveLabel(f.label);
            pictures.push_back(painter.paint(named));
        }
        const Canvas& p = pictures.back();
        // Trimming needs both the global option and the atlas's own flag; otherwise the box is the
        // whole picture.
        boxes.push_back(m_options.trim && atlas.trim ? drawnBox(p)
                                                     : PackedRect{0, 0, p.width(), p.height()});
        sizes.emplace_back(boxes.back().w, boxes.back().h);
    }
    // Frames with the same pixels share one place in the sheet.
    std::vector<size_t> firstOf(pictures.size());
    std::vector<std::pair<int, int>> unique;
    std::vector<size_t> slot(pictures.size());
    // firstOf[i] is the earliest picture with the same pixels, and slot[i] its place among the
    // unique ones. If the third of three pictures equals the first, firstOf is 0, 1, 0, slot is 0,
    // 1, 0 and only two sizes are packed.
    for (size_t i = 0; i < pictures.size(); ++i) {
        firstOf[i] = i;
        for (size_t j = 0; j < i; ++j)
            if (firstOf[j] == j && sameBox(pictures[i], boxes[i], pictures[j], boxes[j])) {
                firstOf[i] = j;
                break;
            }
        if (firstOf[i] == i) {
            slot[i] = unique.size();
            unique.push_back(sizes[i]);
        } else {
            // The earlier picture's slot is already set, since firstOf[i] is smaller than i here.
            slot[i] = slot[firstOf[i]];
        }
    }
    int w = 0, h = 0;
    // Rectangles are looked up by slot below, so the packer has to return them in the order of the
    // sizes it was given.
    std::vector<PackedRect> rects = AtlasPacker::pack(unique, &w, &h);
    Canvas sheet(w, h);
    std::vector<PlistFrame> frames;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Frames are copied, not blended, so transparent pixels stay exactly transparent.
        const Canvas& p = pictures[i];
        const PackedRect& r = rects[slot[i]];
        const PackedRect& b = boxes[i];
        // A shared place is filled once, by the first picture that uses it.
        if (firstOf[i] == i)
            for (int y = 0; y < b.h; ++y) {
                auto from =
                    p.pixels().begin() + (static_cast<size_t>(b.y + y) * p.width() + b.x) * 4;
                std::copy(from, from + static_cast<size_t>(b.w) * 4,
                          sheet.pixels().begin() + (static_cast<size_t>(r.y + y) * w + r.x) * 4);
            }
        // Each frame keeps its own name, box and full size even when its place is shared, so equal
        // drawings with different margins can still be told apart by their entries.
        frames.push_back(PlistFrame{atlas.frames[i].name, r, b, p.width(), p.height()});
    }
    std::string base = atlas.name;
    // The plist names its texture without a folder: an atlas "ui/store" refers to "store.png",
    // which is written next to it.
    std::string texture = std::filesystem::path(base + ".png").filename().string();
    if (!writePng(sheet, base + ".png", error)) return false;
    if (!writeText(base + ".plist", PlistWriter::write(frames, texture, w, h), error)) return false;

    const HouseFilesDesc& hf = m_manifest.houseFiles();
    // From the one atlas named in the manifest, frames with a listed prefix are also written as
    // separate files. These are the full pictures, not the trimmed boxes.
    if (!hf.dir.empty() && atlas.name == hf.atlas) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string& n = atlas.frames[i].name;
            bool house = std::any_of(hf.prefixes.begin(), hf.prefixes.end(),
                                     [&n](const std::string& p) { return startsWith(n, p); });
            if (house && !writePng(pictures[i], join(hf.dir, n), error)) return false;
        }
    }
    if (!m_options.sheetPath.empty()) {
        // Keep a reduced copy for the contact sheet rather than the whole atlas.
        float k = std::min(1.0f, std::min(380.0f / w, 380.0f / h));
        // The thumbnail fits in 380 by 380 and is never enlarged: a sheet of 1024 by 2048 becomes
        // 190 by 380. The lower bound of 1 keeps a very narrow sheet from shrinking to nothing.
        int tw = std::max(1, static_cast<int>(w * k)), th = std::max(1, static_cast<int>(h * k));
        Canvas t(tw, th);
        t.drawScaled(sheet, 0, 0, tw, th);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thumbs[index] = Thumb{atlas.name, std::move(t), w, h};
    }
    // The lock for the thumbnail ended with its block, so taking the mutex again doesn't deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.frames += static_cast<int>(atlas.frames.size());
    // Counts four bytes per pixel, the uncompressed size of the sheet and not that of its file.
    m_stats.textureBytes += static_cast<uint64_t>(w) * h * 4;
    return true;
}

bool AssetGenerator::drawMaps(TextPainter& text, std::string* error) {
    const MapsDesc& desc = m_manifest.maps();
    BoardPainter painter(text);
    std::vector<std::pair<std::string, std::string>> files;  // (path, id)
    std::string dir = join(m_options.textResDir, desc.boards);
    std::error_code ec;
    if (!desc.boards.empty() && std::filesystem::is_directory(dir, ec)) {
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".json")
                files.emplace_back(e.path().string(), e.path().stem().string());
    }
    // Directory order is unspecified. Sorting makes the outcome repeatable, which matters because
    // the first board to claim a picture name keeps it; the guide is appended afterwards and so
    // comes last.
    std::sort(files.begin(), files.end());
    if (!desc.guide.empty()) {
        std::string g = join(m_options.textResDir, desc.guide);
        if (std::filesystem::exists(g, ec)) files.emplace_back(g, "guide");
    }
    // Holds the picture names already written and, with the prefix "icon:", the ids whose icon is
    // done. The last loop consults both kinds.
    std::vector<std::string> done;
    for (const auto& [path, id] : files) {
        std::string textData, why;
        Board board;
        if (!readFile(path, &textData) || !board.parse(textData, id, &why)) {
            note("skipping board " + path + ": " + (why.empty() ? "unreadable" : why));
            continue;
        }
        if (std::find(done.begin(), done.end(), board.pic) != done.end()) {
            note(path + ": picture " + board.pic +
                 " is already drawn for another board; kept the first");
            continue;
        }
        Canvas map = painter.paint(board);
        int outside = 0;
        for (const auto& cell : board.road) {
            // A cell takes up 100 by 50 pixels from its top left corner. On a picture 1000 wide, a
            // cell starting at x 920 ends at 1020 and counts as outside. The picture is written
            // all the same.
            Point tl = BoardPainter::cellTopLeft(cell.x, cell.y);
            if (tl.x < 0 || tl.y < 0 || tl.x + 100 > board.width || tl.y + 50 > board.height)
                ++outside;
        }
        if (outside)
            note(path + ": " + std::to_string(outside) + " road cells fall outside the picture");
        if (!writePng(map, join(desc.picDir, board.pic), error)) return false;
        done.push_back(board.pic);
        if (std::find(desc.icons.begin(), desc.icons.end(), board.id) != desc.icons.end()) {
            if (!writePng(painter.icon(map, 360, 260), join(desc.iconDir, board.id + ".png"),
                          error))
                return false;
            done.push_back("icon:" + board.id);
        }
    }
    for (const auto& id : desc.icons) {
        if (std::find(done.begin(), done.end(), "icon:" + id) != done.end()) continue;
        // No board for this map yet: a plain town picture, named like the map, and its icon.
        note("no board for " + id + ": drawing a plain picture " + id + ".png without a road");
        Canvas map = painter.paintPlain(id, desc.fallbackWidth, desc.fallbackHeight);
        // Another board may already have drawn a picture with this name. It is then left alone,
        // and only the icon comes from the plain picture.
        if (std::find(done.begin(), done.end(), id + ".png") == done.end() &&
            !writePng(map, join(desc.picDir, id + ".png"), error))
            return false;
        if (!writePng(painter.icon(map, 360, 260), join(desc.iconDir, id + ".png"), error))
            return false;
    }
    return true;
}

bool AssetGenerator::writeSheet(TextPainter& text, std::string* error) {
    const int cellW = 400, cellH = 430, cols = 10;
    // Rounds up to whole rows: 23 atlases give (23 + 9) / 10 = 3 rows, and so a height of 3 * 430
    // + 60 = 1350.
    int rows = static_cast<int>((m_thumbs.size() + cols - 1) / cols);
    Canvas sheet(cellW * cols, cellH * rows + 60);
    sheet.fill(Rgba{32, 34, 40, 255});
    text.drawCentred(sheet,
                     "Atlases: " + std::to_string(m_thumbs.size()) +
                         ", frames: " + std::to_string(m_stats.frames),
                     sheet.width() / 2.0f, 30, sheet.width() / 2, 44, Rgba{255, 255, 255, 255}, 0);
    for (size_t i = 0; i < m_thumbs.size(); ++i) {
        const Thumb& t = m_thumbs[i];
        // Cells fill row by row below the 60 pixel title: index 12 lands in column 2 of row 1, at
        // x 800 and y 490. A thumbnail of 380 plus the margin of 10 fits the cell and ends above
        // the caption.
        int x = static_cast<int>(i % cols) * cellW, y = 60 + static_cast<int>(i / cols) * cellH;
        // A checkerboard behind each atlas shows which pixels are transparent.
        for (int yy = 0; yy < t.picture.height(); yy += 10)
            for (int xx = 0; xx < t.picture.width(); xx += 10)
                sheet.fillRect(
                    static_cast<float>(x + 10 + xx), static_cast<float>(y + 10 + yy), 10, 10,
                    ((xx + yy) / 10) % 2 ? Rgba{70, 70, 80, 255} : Rgba{90, 90, 100, 255});
        sheet.draw(t.picture, x + 10, y + 10);
        std::string caption = std::filesystem::path(t.name).filename().string() + " " +
                              std::to_string(t.width) + "x" + std::to_string(t.height);
        text.drawCentred(sheet, caption, x + cellW / 2.0f, y + cellH - 22.0f, cellW - 16, 22,
                         Rgba{230, 230, 230, 255}, 0);
    }
    // Written directly and not through writePng, so the path isn't placed under outDir and the
    // sheet isn't counted in the statistics.
    if (!PngFile::write(sheet, m_options.sheetPath, error)) return false;
    return true;
}

// Fills *stats only on success; on failure it stays untouched and *error holds the reason.
bool AssetGenerator::run(GeneratorStats* stats, std::string* error) {
    auto start = std::chrono::steady_clock::now();
    if (!m_manifest.load(m_options.manifestPath, error)) return false;
    TextPainter text(m_options.fontPath);
    if (!text.ok()) {
        *error = "cannot use the font " + m_options.fontPath;
        return false;
    }
    // Sized before the threads start, so each one stores its thumbnail by index and the vector
    // never grows under them.
    m_thumbs.assign(m_manifest.atlases().size(), Thumb{});
    m_names = loadNames(m_options.textResDir);
    if (m_options.mapsOnly) {
        if (!drawMaps(text, error)) return false;
        m_stats.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *stats = m_stats;
        return true;
    }

    int threads = m_options.threads > 0 ? m_options.threads
                                        : static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread and caps large machines at 16.
    threads = std::clamp(threads, 1, 16);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::string firstError;
    std::mutex errorMutex;
    auto worker = [&]() {
        FramePainter painter(m_manifest, text);
        // The atomic counter hands each index to just one worker. After a failure the others
        // finish the atlas they are on and take no more.
        for (size_t i = next++; i < m_manifest.atlases().size() && !failed; i = next++) {
            std::string e;
            if (!drawAtlas(i, painter, &e)) {
                std::lock_guard<std::mutex> lock(errorMutex);
                // exchange returns the previous value, so only the first failure stores its
                // message and later ones can't overwrite it.
                if (!failed.exchange(true)) firstError = e;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is one of the workers: with 4 threads, 3 are created.
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    // The calling thread works too, and meanwhile nothing else touches the shared state.
    worker();
    // All threads must be joined before firstError is read without its lock, and before the locals
    // they hold by reference go out of scope, even when the run has failed.
    for (auto& t : pool)
        t.join();
    if (failed) {
        *error = firstError;
        return false;
    }
    if (m_options.atlasesOnly) {
        m_stats.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        *stats = m_stats;
        return true;
    }

    FramePainter painter(m_manifest, text);
    for (const auto& f : m_manifest.files())
        if (!writePng(painter.paint(f), f.name, error)) return false;
    for (const auto& cm : m_manifest.charMaps()) {
        // The glyphs stand side by side in cells of equal width: ten characters 22 wide make a
        // strip of 220, with the one at index 3 centred at 22 * 3.5 = 77. Characters are taken
        // byte by byte, so each must be a single byte.
        Canvas c(cm.glyphWidth * static_cast<int>(cm.chars.size()), cm.glyphHeight);
        Rgba col = parseColour(cm.colour, Rgba{255, 255, 255, 255});
        for (size_t i = 0; i < cm.chars.size(); ++i)
            text.drawCentred(c, std::string(1, cm.chars[i]), cm.glyphWidth * (i + 0.5f),
                             cm.glyphHeight / 2.0f, cm.glyphWidth, cm.glyphHeight - 2, col, 1);
        if (!writePng(c, cm.path, error)) return false;
    }
    if (!drawMaps(text, error)) return false;
    if (!m_manifest.music().path.empty()) {
        std::string path = join(m_options.outDir, m_manifest.music().path), what;
        if (!MusicWriter::write(m_manifest.music(), path, &what, error)) return false;
        // This outcome is only noted, since the writer itself reported success.
        if (what.find("lame not") != std::string::npos) note(what);
        // The music doesn't pass through writePng or writeText, so it is counted here. The pool
        // has ended, so no lock is needed.
        ++m_stats.files;
        m_stats.bytes += fileSize(path);
    }
    // Comes last because the sheet's title shows the final frame count.
    if (!m_options.sheetPath.empty() && !writeSheet(text, error)) return false;
    m_stats.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *stats = m_stats;
    return true;
}

std::string AssetGenerator::statsLine(const GeneratorStats& s) {
    char buf[160];
    // The cast makes the byte count match %llu whatever type uint64_t is on the platform. Texture
    // bytes and notes aren't part of the line.
    std::snprintf(buf, sizeof buf,
                  "{\"frames\": %d, \"files\": %d, \"bytes\": %llu, \"seconds\": %.2f}", s.frames,
                  s.files, static_cast<unsigned long long>(s.bytes), s.seconds);
    return buf;
}

}  // namespace assets
