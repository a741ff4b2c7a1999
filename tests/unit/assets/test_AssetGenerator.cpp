// Runs the whole generator into a temporary tree and compares it, byte for byte, with the
// tree the build drew in its own process (with its own number of threads).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AssetGenerator.h"
#include "BuiltManifest.h"
#include "MusicWriter.h"
#include "unit/platform/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads a file in binary mode, so nothing is translated on the way. A file that cannot be opened
// reads as an empty string, which is why the callers check existence or size as well.
std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Determinism, TwoRunsGiveTheSameBytes) {
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0);
    TempDir out;
    ASSERT_FALSE(out.path().empty());
    assets::GeneratorOptions options = builtOptions(out.path());
    assets::AssetGenerator generator(options);
    assets::GeneratorStats stats;
    std::string error;
    ASSERT_TRUE(generator.run(&stats, &error)) << error;
    // The count is compared with the manifest's frame names, so a run that leaves out an atlas
    // cannot pass on matching bytes alone.
    EXPECT_EQ(stats.frames, static_cast<int>(generator.manifest().frameNames().size()));

    int compared = 0;
    uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(out.path())) {
        if (!e.is_regular_file()) continue;
        // The path below the output folder names the same file in the built tree. The walk goes
        // one way: files that exist just in the built tree are not looked at here.
        fs::path rel = fs::relative(e.path(), out.path());
        fs::path built = fs::path(TOLV_RES_DIR) / rel;
        ASSERT_TRUE(fs::exists(built)) << rel;
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both binary files into
        // the log on a mismatch.
        EXPECT_TRUE(bytes(e.path()) == bytes(built)) << rel << " differs between runs";
        total += fs::file_size(e.path());
        ++compared;
    }
    // Every file the run reports is on disk, and nothing is left half written.
    EXPECT_EQ(compared, stats.files);
    EXPECT_EQ(total, stats.bytes);
    for (const auto& e : fs::recursive_directory_iterator(out.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
    IMG_Quit();
    SDL_Quit();
}

TEST(AssetGenerator, StatsLineHasTheFourKeys) {
    assets::GeneratorStats s;
    s.frames = 12;
    s.files = 3;
    s.bytes = 4096;
    s.seconds = 1.5;
    EXPECT_EQ(assets::AssetGenerator::statsLine(s),
              R"({"frames": 12, "files": 3, "bytes": 4096, "seconds": 1.50})");
}

TEST(AssetGenerator, BadBoardsAreLoggedAndSkippedWhileTheRestIsDrawn) {
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0);
    TempDir text, out;
    // The run does not draw from the source tree's boards but from this folder: map1 is broken,
    // map2 is good, map3 names a picture outside the tree, and map4 has no board file.
    fs::create_directories(fs::path(text.path()) / "server/maps");
    std::ofstream(fs::path(text.path()) / "server/maps/map1.json") << "{ this is not json";
    std::ofstream(fs::path(text.path()) / "server/maps/map2.json")
        << R"({"pic": "harbour.png", "width": 600, "height": 400,
              "roadgrids": [{"id": 0, "x": 0, "y": 2}, {"id": 0, "x": 0, "y": 3}], "houses": []})";
    // From img/maps the two steps up lead to the output folder itself, so a picture written there
    // would be the escape.png looked for below.
    std::ofstream(fs::path(text.path()) / "server/maps/map3.json")
        << R"({"pic": "../../escape.png", "width": 600, "height": 400, "roadgrids": []})";
    // The # line is not JSON, and the run still has to succeed with it in the file.
    std::ofstream(fs::path(text.path()) / "name.json")
        << "{\n# a remark\n\"map2_name\": \"Harbour\"\n}\n";
    assets::GeneratorOptions options = builtOptions(out.path());
    options.textResDir = text.path();
    options.mapsOnly = true;
    assets::AssetGenerator generator(options);
    assets::GeneratorStats stats;
    std::string error;
    ASSERT_TRUE(generator.run(&stats, &error)) << error;
    auto noted = [&stats](const std::string& what) {
        for (const auto& n : stats.notes)
            if (n.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(noted("map1.json")) << "the broken board is reported";
    EXPECT_TRUE(noted("unsafe")) << "the escaping picture name is reported";
    fs::path maps = fs::path(out.path()) / "img/maps";
    EXPECT_TRUE(fs::exists(maps / "harbour.png"));
    EXPECT_FALSE(fs::exists(fs::path(out.path()) / "escape.png"));
    // Every map still has a picture and an icon: the readable board's, or a plain one.
    for (const char* id : {"map1", "map2", "map3", "map4"})
        EXPECT_TRUE(fs::exists(maps / "map_ico" / (std::string(id) + ".png"))) << id;
    // An unreadable board gives no picture name, so the plain picture is stored under the map's
    // id.
    EXPECT_TRUE(fs::exists(maps / "map1.png"));
    EXPECT_FALSE(fs::exists(maps / "map2.png")) << "map2 is drawn under its board's picture name";
    IMG_Quit();
    SDL_Quit();
}

TEST(MusicWriter, FallsBackToPlayableWavWhenLameIsMissing) {
    TempDir out;
    assets::MusicDesc desc;
    desc.seconds = 0.5;
    desc.rate = 22050;
    desc.notes = {440, 660};
    std::string path = out.path() + "/music/bgm01.mp3", note, error;
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    ::setenv("PATH", out.path().c_str(), 1);  // a directory without the encoder
    bool ok = assets::MusicWriter::write(desc, path, &note, &error);
    ::setenv("PATH", saved.c_str(), 1);
    // A failed ASSERT leaves the test at once, so PATH is put back before the result is judged;
    // otherwise later tests in this process would run without it.
    ASSERT_TRUE(ok) << error;
    EXPECT_NE(note.find("lame not available"), std::string::npos) << note;
    std::string data = bytes(path);
    // The substr calls below need these bytes: RIFF fills offsets 0 to 3 and WAVE offsets 8 to 11.
    // At 22050 samples a second, 0.5 s is 11025 samples of two bytes, 22094 bytes with the header.
    ASSERT_GT(data.size(), 44u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 4), "WAVE");
    // 0.5 s of 16-bit mono samples after the 44-byte header.
    EXPECT_EQ(data.size(), 44u + 2u * 11025u);
    EXPECT_FALSE(fs::exists(path + ".wav.tmp"));
}

TEST(MusicWriter, EncodesWithLameWhenPresent) {
    TempDir out;
    assets::MusicDesc desc;
    desc.seconds = 0.5;
    desc.notes = {440};
    std::string path = out.path() + "/bgm.mp3", note, error;
    ASSERT_TRUE(assets::MusicWriter::write(desc, path, &note, &error)) << error;
    // The write succeeds with or without the encoder, so the note is what tells the two outcomes
    // apart.
    if (note.find("lame not available") != std::string::npos)
        GTEST_SKIP() << "lame is not installed";
    std::string data = bytes(path);
    ASSERT_GT(data.size(), 3u);
    // An MP3 stream starts with a frame sync or an ID3 tag, never with a WAV header.
    bool sync = static_cast<unsigned char>(data[0]) == 0xff &&
                (static_cast<unsigned char>(data[1]) & 0xe0) == 0xe0;
    EXPECT_TRUE(sync || data.substr(0, 3) == "ID3");
    // A second encoding of the same description has to give the same bytes, as the comparison of
    // whole trees above also covers the music file.
    std::string again = out.path() + "/again.mp3";
    ASSERT_TRUE(assets::MusicWriter::write(desc, again, &note, &error)) << error;
    EXPECT_TRUE(bytes(path) == bytes(again));
}
