#pragma once

#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace engine {

// Persistent settings: booleans, integers and strings under string keys. Kept in one JSON file
// in the writable directory and rewritten atomically on every change, so a value set is on disk
// before the setter returns and survives a restart.
class KvStore {
  public:
    static KvStore* getInstance();

    bool getBool(const std::string& key, bool defaultValue = false);
    int getInt(const std::string& key, int defaultValue = 0);
    std::string getString(const std::string& key, const std::string& defaultValue = "");

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);

    bool has(const std::string& key);
    void remove(const std::string& key);

    // Writes the file now; setters already do. Returns false when the write failed.
    bool flush();

    // The file in use: by default FileUtils' writable directory + kFileName, chosen on first use.
    std::string filePath();
    // Switches to another file and reads it (tests; a second profile).
    void setFile(const std::string& path);

    static constexpr const char* kFileName = "settings.json";

  private:
    using Value = std::variant<bool, int, std::string>;

    KvStore() = default;
    void ensureLoaded();
    void load();
    bool save();
    template <typename T>
    T get(const std::string& key, const T& defaultValue);
    void set(const std::string& key, Value value);

    std::mutex m_mutex;
    bool m_loaded = false;
    std::string m_path;
    std::map<std::string, Value> m_values;
};

}  // namespace engine
