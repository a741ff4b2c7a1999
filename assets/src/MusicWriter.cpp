/*
 * Synthesises a tune from a list of note frequencies and stores it as a playable file. wav builds
 * a complete mono 16-bit WAV in memory, and write saves it beside the target and has the lame
 * program encode it. If encoding fails, the WAV itself is moved to the target name and kept only
 * if SDL_mixer can load it. Both results are prepared under temporary names and then renamed.
 */
#include "MusicWriter.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "PngFile.h"

extern char** environ;

namespace assets {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// WAV fields are little-endian, so the bytes are split off by shifting, whatever the host's byte
// order: 0x1234 is written as 34 12.
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool runLame(const std::string& wavPath, const std::string& mp3Path) {
    std::vector<std::string> args{"lame", "--quiet", "--noreplaygain", "-m",   "m",
                                  "-b",   "64",      wavPath,          mp3Path};
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must stay unchanged until the program has
    // been started.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up in PATH and started without a shell, so spaces in the paths need no
    // quoting.
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // The exit code has a meaning only after a normal exit; an encoder ended by a signal counts as
    // failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool mixerCanLoad(const std::string& path) {
    // The dummy driver lets the check run on a machine without a sound device. The hint must be
    // set before the audio subsystem starts.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    bool ok = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024) == 0) {
            Mix_Music* m = Mix_LoadMUS(path.c_str());
            ok = m != nullptr;
            if (m) Mix_FreeMusic(m);
            Mix_CloseAudio();
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return ok;
}

}  // namespace

std::string MusicWriter::wav(const MusicDesc& desc) {
    int rate = desc.rate > 0 ? desc.rate : 22050;
    double seconds = desc.seconds > 0 ? desc.seconds : 2;
    auto total = static_cast<uint32_t>(rate * seconds);
    // An empty list becomes a single 440 Hz note, which also keeps the division below from
    // dividing by zero.
    std::vector<int> notes = desc.notes.empty() ? std::vector<int>{440} : desc.notes;
    uint32_t perNote = total / static_cast<uint32_t>(notes.size());
    std::string data;
    data.reserve(total * 2);
    for (uint32_t i = 0; i < total; ++i) {
        size_t n = std::min<size_t>(i / std::max<uint32_t>(perNote, 1), notes.size() - 1);
        double t = static_cast<double>(i) / rate;
        double local = static_cast<double>(i - n * perNote) / std::max<uint32_t>(perNote, 1);
        // A soft attack and decay per note, so the loop has no clicks.
        double env = std::min(1.0, local * 20) * std::pow(1 - local, 1.5);
        double f = notes[n];
        // The note is mixed with its octave above and below. The weights add up to 0.85, so after
        // halving the peak is about 13926, well inside 16 bits.
        double v = 0.55 * std::sin(kTwoPi * f * t) + 0.2 * std::sin(2 * kTwoPi * f * t) +
                   0.1 * std::sin(kTwoPi * f * 0.5 * t);
        auto sample = static_cast<int16_t>(std::lround(v * env * 0.5 * 32767));
        put16(data, static_cast<uint16_t>(sample));
    }
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus the samples. Two
    // seconds at 22050 Hz give 88200 data bytes and a size of 88236.
    put32(out, 36 + static_cast<uint32_t>(data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

bool MusicWriter::write(const MusicDesc& desc, const std::string& path, std::string* note,
                        std::string* error) {
    // writeTextFile also creates the target directory, which the encoder's output needs too.
    std::string pcm = wav(desc);
    std::string wavPath = path + ".wav.tmp";
    if (!writeTextFile(wavPath, pcm)) {
        *error = "cannot write " + wavPath;
        return false;
    }
    std::string tmp = path + ".tmp";
    bool encoded = runLame(wavPath, tmp);
    std::error_code ec;
    if (encoded) {
        std::filesystem::remove(wavPath, ec);
        // rename resets `ec`, so a temporary WAV that could not be removed does not count as an
        // error.
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            *error = "cannot rename " + tmp;
            return false;
        }
        *note = "encoded with lame";
        return true;
    }
    std::filesystem::remove(tmp, ec);
    std::filesystem::rename(wavPath, path, ec);
    if (ec) {
        *error = "cannot rename " + wavPath;
        return false;
    }
    // The check uses the final name because the player will meet WAV data under that name. If it
    // fails, nothing is left at `path`, not even an earlier track.
    if (!mixerCanLoad(path)) {
        std::filesystem::remove(path, ec);
        *error = "lame is missing and SDL_mixer cannot play the WAV fallback";
        return false;
    }
    *note = "lame not available: wrote WAV data under the MP3 name (SDL_mixer plays it)";
    return true;
}

}  // namespace assets
