#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>

namespace engine {

// Owns a cJSON tree (or a string printed by cJSON).
struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

inline JsonPtr parseJson(const std::string& text) {
    return JsonPtr(cJSON_ParseWithLength(text.data(), text.size()));
}

// Formatted print; "" when cJSON runs out of memory.
inline std::string printJson(const cJSON* json) {
    std::unique_ptr<char, void (*)(void*)> out(cJSON_Print(json), cJSON_free);
    return out ? std::string(out.get()) : std::string();
}

}  // namespace engine
