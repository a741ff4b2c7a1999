#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/Json.h"

// One UI message: a JSON object with a numeric "cmd" and "err" and whatever fields its command
// carries. Owned by whoever holds it (the poster, then the queue, then the scene that takes it
// out). An empty message (default-constructed, or a parse that failed) is false.
//
// Reads go through the typed readers: a field that is absent, of another type or outside the
// asked range reads as the fallback, never as a clamped or rounded number.
class CUIMsg {
  public:
    CUIMsg() = default;
    CUIMsg(std::nullptr_t) {}
    explicit CUIMsg(json::Ptr object);
    // {"cmd":cmd,"err":err}
    static CUIMsg make(int cmd, int err);
    // Empty unless the text is one JSON value. A value that is not an object is kept (and has
    // no fields), so that the dialog check can drop it with a log line like any other.
    static CUIMsg parse(std::string_view text);

    explicit operator bool() const { return m_json != nullptr; }
    friend bool operator==(const CUIMsg& m, std::nullptr_t) { return !m; }
    friend bool operator!=(const CUIMsg& m, std::nullptr_t) { return static_cast<bool>(m); }
    friend bool operator==(std::nullptr_t, const CUIMsg& m) { return !m; }
    friend bool operator!=(std::nullptr_t, const CUIMsg& m) { return static_cast<bool>(m); }

    // The command and the result code; nullopt when the field is not a whole 32-bit number.
    std::optional<int> cmd() const { return json::i32(m_json.get(), "cmd"); }
    std::optional<int> err() const { return json::i32(m_json.get(), "err"); }

    bool has(const char* key) const { return json::has(m_json.get(), key); }
    int getInt(const char* key, int fallback = 0) const {
        return json::i32Or(m_json.get(), key, fallback);
    }
    uint32_t getU32(const char* key, uint32_t fallback = 0) const {
        return json::u32Or(m_json.get(), key, fallback);
    }
    std::string getText(const char* key) const { return json::textOr(m_json.get(), key); }
    // A nested object or array field, null when absent or of another type.
    const cJSON* getObject(const char* key) const { return json::object(m_json.get(), key); }

    // Each set replaces the field when it is there already.
    CUIMsg& setInt(const char* key, int64_t value);
    CUIMsg& setText(const char* key, std::string_view value);
    CUIMsg& setItem(const char* key, json::Ptr item);

    // The whole object, for readers of nested fields; null for an empty message.
    const cJSON* json() const { return m_json.get(); }
    CUIMsg clone() const;
    // Compact text ("" for an empty message).
    std::string print() const { return json::print(m_json.get()); }

  private:
    json::Ptr m_json;
};
