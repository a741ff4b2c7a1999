/*
 * Finds and reads resource files below a root directory and writes files so that a failure does
 * not damage the old copy. Reading and existence tests share one lookup, fullPathForFilename,
 * which tries the search paths in order. One mutex guards the root, the paths and the writable
 * directory; it is released before any file is read.
 */
#include "engine/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace engine {

namespace fs = std::filesystem;

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

// The single empty search path makes the root itself searched. For writing, the first variable
// that is set and not empty wins, so a HOME of /h counts only if the two before it are missing and
// gives /h/.local/share/tolv.
FileUtils::FileUtils() : m_paths{""} {
    const char* root = std::getenv("TOLV_RESOURCE_ROOT");
    m_root = root && *root ? root : ".";
    if (const char* w = std::getenv("TOLV_WRITABLE_DIR"); w && *w) {
        m_writable = w;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        m_writable = std::string(x) + "/tolv";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        m_writable = std::string(h) + "/.local/share/tolv";
    } else {
        m_writable = "./writable";
    }
}

std::string FileUtils::join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = dir;
}

std::string FileUtils::resourceRoot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_root;
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (front) {
        m_paths.insert(m_paths.begin(), path);
    } else {
        m_paths.push_back(path);
    }
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths = paths;
}

std::vector<std::string> FileUtils::searchPaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths;
}

// The first hit wins. With root "res" and paths "" and "hd", a.png is looked for as res/a.png,
// then as res/hd/a.png. A search path starting with a slash ignores the root, and such a name
// skips the search. File system errors count as not found, as the error code keeps them from
// throwing.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return "";
    std::error_code ec;
    if (name.front() == '/') return fs::is_regular_file(name, ec) ? name : "";
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& p : m_paths) {
        std::string dir = !p.empty() && p.front() == '/' ? p : join(m_root, p);
        std::string full = join(dir, name);
        if (fs::is_regular_file(full, ec)) return full;
    }
    return "";
}

bool FileUtils::isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

std::optional<std::string> FileUtils::getDataFromFile(const std::string& name) const {
    std::string full = fullPathForFilename(name);
    if (full.empty()) return std::nullopt;
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Tests the input only: copying an empty file sets the fail bit on the output, yet the result
    // is rightly an empty string.
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

// A missing file and an empty one look the same here; getDataFromFile tells them apart.
std::string FileUtils::getStringFromFile(const std::string& name) const {
    return getDataFromFile(name).value_or(std::string());
}

bool FileUtils::writeFileAtomically(const std::string& path, const std::string& data) {
    // Kept beside the target so the rename stays within one file system; the process id keeps two
    // processes apart.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        log("write %s failed: cannot open", path.c_str());
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // ok stands last in each line so that every step runs even after a failure, fclose above all.
    // The sync precedes the rename so that the final name does not point at data not yet on disk.
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(::fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        log("write %s failed", path.c_str());
        return false;
    }
    return true;
}

std::string FileUtils::getWritablePath() const {
    std::string dir;
    {
        // The lock covers just the copy, not the directory creation that follows.
        std::lock_guard<std::mutex> lock(m_mutex);
        dir = m_writable;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

void FileUtils::setWritablePath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writable = dir;
}

}  // namespace engine
