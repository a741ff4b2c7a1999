/*
 * Keeps settings in memory as a map from key to bool, int or string, backed by one JSON file. The
 * first access reads the file, and a change to the map rewrites it whole. The typed getters and
 * setters go through get() and set(), which take m_mutex before touching the map. ensureLoaded(),
 * load() and save() take no lock themselves: they rely on the caller holding it, since a
 * std::mutex must not be locked twice by one thread.
 */
#include "engine/platform/KvStore.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "json/Json.h"

namespace engine {

KvStore* KvStore::getInstance() {
    static KvStore instance;
    return &instance;
}

void KvStore::ensureLoaded() {
    if (m_loaded) return;
    if (m_path.empty()) m_path = FileUtils::getInstance()->getWritablePath() + kFileName;
    load();
}

void KvStore::load() {
    // Set before the early returns, so a missing or corrupt file also counts as loaded. Otherwise
    // the next access would load again and clear the values set since.
    m_loaded = true;
    m_values.clear();
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return;  // first run: nothing stored yet
    std::ostringstream text;
    text << in.rdbuf();
    json::Ptr root = json::parse(text.str());
    if (!root || !cJSON_IsObject(root.get())) {
        // Keep the unreadable file aside so that the next write does not destroy it.
        std::string aside = m_path + ".bad";
        FileUtils::writeFileAtomically(aside, text.str());
        log("settings file %s is corrupt; starting empty (kept as %s)", m_path.c_str(),
            aside.c_str());
        return;
    }
    for (const cJSON* item : json::items(root.get())) {
        if (!item->string) continue;
        if (auto b = json::asBool(item)) {
            m_values[item->string] = *b;
        } else if (auto i = json::asI32(item)) {
            m_values[item->string] = static_cast<int>(*i);
        } else if (auto text = json::asText(item)) {
            m_values[item->string] = std::move(*text);
        } else {
            // An ignored value does not enter the map, so the next save() writes the file without
            // it.
            log("settings file %s: value of \"%s\" ignored (not a bool, int or string)",
                m_path.c_str(), item->string);
        }
    }
}

bool KvStore::save() {
    json::Ptr root = json::newObject();
    if (!root) return false;
    for (const auto& [key, value] : m_values) {
        cJSON* item = nullptr;
        if (const bool* b = std::get_if<bool>(&value)) {
            item = json::addBool(root.get(), key.c_str(), *b);
        } else if (const int* i = std::get_if<int>(&value)) {
            item = json::addInt(root.get(), key.c_str(), *i);
        } else {
            item = json::addText(root.get(), key.c_str(), std::get<std::string>(value));
        }
        // Giving up here leaves the file as it was, because writing starts only once the whole
        // tree is built and printed.
        if (!item) return false;
    }
    std::string text = json::printPretty(root.get());
    if (text.empty()) return false;
    return FileUtils::writeFileAtomically(m_path, text + "\n");
}

template <typename T>
T KvStore::get(const std::string& key, const T& defaultValue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    // The stored type must match exactly, with no conversion: getInt() on a key stored as the
    // string "5" returns the default.
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;  // stored under another type
}

void KvStore::set(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    auto it = m_values.find(key);
    // Variants compare type as well as value, so setting int 1 over a stored true is a change and
    // gets saved.
    if (it != m_values.end() && it->second == value) return;
    m_values[key] = std::move(value);
    if (!save()) log("settings: \"%s\" kept in memory only", key.c_str());
}

bool KvStore::getBool(const std::string& key, bool defaultValue) {
    return get(key, defaultValue);
}
int KvStore::getInt(const std::string& key, int defaultValue) {
    return get(key, defaultValue);
}
std::string KvStore::getString(const std::string& key, const std::string& defaultValue) {
    return get(key, defaultValue);
}

void KvStore::setBool(const std::string& key, bool value) {
    set(key, value);
}
void KvStore::setInt(const std::string& key, int value) {
    set(key, value);
}
void KvStore::setString(const std::string& key, const std::string& value) {
    set(key, value);
}

bool KvStore::has(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    return m_values.count(key) != 0;
}

void KvStore::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    if (m_values.erase(key) == 0) return;
    if (!save()) log("settings: removal of \"%s\" kept in memory only", key.c_str());
}

// Writes even when nothing has changed, which gives values that a failed save left in memory
// another chance to reach the file.
bool KvStore::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    return save();
}

std::string KvStore::filePath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ensureLoaded();
    return m_path;
}

// Values from the earlier file are dropped, not carried over. load() sets m_loaded, so
// ensureLoaded() will not replace this path later.
void KvStore::setFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    load();
}

}  // namespace engine
