// assetgen: draws the game's pictures, atlases, character maps and music into a resource
// tree from assets/manifest.json. Run by the build; see assets/README.md.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AssetGenerator.h"
#include "PngFile.h"

namespace {

// Goes to stderr, so stdout carries just the frame names, notes and statistics.
void usage() {
    std::fprintf(stderr,
                 "usage: assetgen --manifest FILE --out DIR --font FILE [--text-res DIR]\n"
                 "                [--sheet FILE] [--stats] [--stamp FILE] [--threads N] "
                 "[--list-frames] [--maps-only]\n"
                 "                [--atlases-only] [--no-trim]\n");
}

}  // namespace

// Exit codes: 0 for success, 2 for a bad command line, 1 when loading, starting SDL, generating or
// writing the stamp fails.
int main(int argc, char** argv) {
    assets::GeneratorOptions options;
    std::string stamp;
    bool stats = false, list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read it as an option. Returns false when the option is the last argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string n;
        bool ok = true;
        // A --threads without a value fails its condition, matches none of the later names and
        // ends in the last else, which leaves ok false like an unknown option.
        if (a == "--manifest")
            ok = value(&options.manifestPath);
        else if (a == "--out")
            ok = value(&options.outDir);
        else if (a == "--font")
            ok = value(&options.fontPath);
        else if (a == "--text-res")
            ok = value(&options.textResDir);
        else if (a == "--sheet")
            ok = value(&options.sheetPath);
        else if (a == "--stamp")
            ok = value(&stamp);
        else if (a == "--threads" && (ok = value(&n)))
            options.threads = std::atoi(n.c_str());
        else if (a == "--stats")
            stats = true;
        else if (a == "--maps-only")
            options.mapsOnly = true;
        else if (a == "--atlases-only")
            options.atlasesOnly = true;
        else if (a == "--no-trim")
            options.trim = false;
        else if (a == "--list-frames")
            list = true;
        else
            ok = false;
        if (!ok) {
            usage();
            return 2;
        }
    }
    // Listing needs just the manifest, so it comes before the check for --out and --font and
    // before SDL starts.
    if (list) {
        assets::Manifest m;
        std::string error;
        if (!m.load(options.manifestPath, &error)) {
            std::fprintf(stderr, "assetgen: %s\n", error.c_str());
            return 1;
        }
        for (const auto& f : m.frameNames())
            std::printf("%s\n", f.c_str());
        return 0;
    }
    if (options.manifestPath.empty() || options.outDir.empty() || options.fontPath.empty()) {
        usage();
        return 2;
    }
    // The hint must be set before SDL starts. SDL_Init(0) brings up no subsystem, so no display is
    // needed. IMG_Init returns a mask of the loaded formats, hence the test of the PNG bit.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(0) != 0 || (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "assetgen: SDL start failed: %s\n", SDL_GetError());
        return 1;
    }
    assets::AssetGenerator generator(options);
    assets::GeneratorStats result;
    std::string error;
    bool ok = generator.run(&result, &error);
    // The stamp is written only after a successful run, and failing to write it makes the whole
    // run fail.
    if (ok && !stamp.empty()) {
        std::string text = assets::AssetGenerator::statsLine(result) + "\n";
        ok = assets::writeTextFile(stamp, text);
        if (!ok) error = "cannot write the stamp " + stamp;
    }
    IMG_Quit();
    SDL_Quit();
    if (!ok) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    if (stats) {
        for (const auto& n : result.notes)
            std::printf("note: %s\n", n.c_str());
        // Bytes are divided by 2^20: 8388608 prints as 8.0 MB.
        std::printf("atlas textures decoded: %.1f MB\n", result.textureBytes / 1048576.0);
        std::printf("%s\n", assets::AssetGenerator::statsLine(result).c_str());
    }
    return 0;
}
