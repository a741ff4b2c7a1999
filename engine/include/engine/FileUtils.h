#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Resource files are looked up under a resource root, in the order of the search paths (the
// root itself first). A search path or a file name that starts with '/' is taken as it stands.
class FileUtils {
public:
    static FileUtils* getInstance();

    // The directory that search paths are relative to. Defaults to $TOLV_RESOURCE_ROOT, else
    // the current directory.
    void setResourceRoot(const std::string& dir);
    std::string resourceRoot() const;

    // Appends (or, with front, prepends) a search path relative to the resource root.
    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    std::vector<std::string> searchPaths() const;

    // Full path of the first search-path entry that holds `name`, or "" when none does.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;

    // The whole file, or nullopt when it cannot be found or read.
    std::optional<std::string> getDataFromFile(const std::string& name) const;
    // Convenience: the whole file, or "" when missing.
    std::string getStringFromFile(const std::string& name) const;

    // Writes `data` to `path` atomically (a temporary file then a rename). Returns false on error.
    static bool writeFileAtomically(const std::string& path, const std::string& data);

    // A directory the program may write (settings, downloads, captures). Created on demand.
    // Defaults to $TOLV_WRITABLE_DIR, else $XDG_DATA_HOME/tolv, else ~/.local/share/tolv.
    std::string getWritablePath() const;  // ends with '/'
    void setWritablePath(const std::string& dir);

private:
    FileUtils();
    static std::string join(const std::string& dir, const std::string& name);

    mutable std::mutex m_mutex;
    std::string m_root;
    std::vector<std::string> m_paths;
    std::string m_writable;
};

}  // namespace engine
