// The one JSON layer of the tree: owning cJSON trees, typed readers that never saturate or guess,
// and builders. Client, server, rules, assets and the engine read and write JSON through it.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace json {

struct Deleter {
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
// Owns a whole tree (or a detached item).
using Ptr = std::unique_ptr<cJSON, Deleter>;

// Null when the text is not one JSON value (trailing text after it is refused too).
Ptr parse(std::string_view text);
// Compact text; "" when cJSON runs out of memory or item is null.
std::string print(const cJSON* item);
// Indented text, for files a person reads.
std::string printPretty(const cJSON* item);
Ptr clone(const cJSON* item);

// ---- Readers of one item. A wrong type, an absent (null pointer) item or a value outside the
// asked range gives nullopt: nothing is cut, rounded or clamped.

// A JSON number that is a whole number in [0, 2^32 - 1] (role ids are unsigned 32-bit).
std::optional<uint32_t> asU32(const cJSON* item);
// A JSON number that is a whole number in [lo, hi].
std::optional<int64_t> asInt(const cJSON* item, int64_t lo, int64_t hi);
inline std::optional<int32_t> asI32(const cJSON* item) {
    auto v = asInt(item, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
}
// Either a whole JSON number in range or a string of an optional '-' and decimal digits (hand-
// written documents write some numbers as text).
std::optional<int64_t> asIntOrDigits(const cJSON* item, int64_t lo, int64_t hi);
// Any finite JSON number.
std::optional<double> asNumber(const cJSON* item);
std::optional<std::string> asText(const cJSON* item);
std::optional<bool> asBool(const cJSON* item);

// ---- Readers of an object's field, by exact (case-sensitive) key. A null or non-object `obj`
// reads as having no fields.
const cJSON* get(const cJSON* obj, const char* key);
inline bool has(const cJSON* obj, const char* key) {
    return get(obj, key) != nullptr;
}
inline std::optional<uint32_t> u32(const cJSON* obj, const char* key) {
    return asU32(get(obj, key));
}
inline std::optional<int32_t> i32(const cJSON* obj, const char* key) {
    return asI32(get(obj, key));
}
inline std::optional<int64_t> integer(const cJSON* obj, const char* key, int64_t lo, int64_t hi) {
    return asInt(get(obj, key), lo, hi);
}
inline std::optional<double> number(const cJSON* obj, const char* key) {
    return asNumber(get(obj, key));
}
inline std::optional<std::string> text(const cJSON* obj, const char* key) {
    return asText(get(obj, key));
}
inline std::optional<bool> boolean(const cJSON* obj, const char* key) {
    return asBool(get(obj, key));
}
// The field if it is an array / an object, else null.
const cJSON* array(const cJSON* obj, const char* key);
const cJSON* object(const cJSON* obj, const char* key);

// With a fallback for an absent or unreadable field.
inline uint32_t u32Or(const cJSON* obj, const char* key, uint32_t fallback) {
    return u32(obj, key).value_or(fallback);
}
inline int32_t i32Or(const cJSON* obj, const char* key, int32_t fallback) {
    return i32(obj, key).value_or(fallback);
}
inline std::string textOr(const cJSON* obj, const char* key, std::string fallback = {}) {
    auto v = text(obj, key);
    return v ? std::move(*v) : std::move(fallback);
}
inline bool boolOr(const cJSON* obj, const char* key, bool fallback) {
    return boolean(obj, key).value_or(fallback);
}

// `for (const cJSON* e : json::items(arr))`: the children of an array or object; none for null
// or a scalar.
class Items {
  public:
    class It {
      public:
        explicit It(const cJSON* at) : m_at(at) {}
        const cJSON* operator*() const { return m_at; }
        It& operator++() {
            m_at = m_at->next;
            return *this;
        }
        bool operator!=(const It& o) const { return m_at != o.m_at; }

      private:
        const cJSON* m_at;
    };
    explicit Items(const cJSON* parent)
        : m_first((cJSON_IsArray(parent) || cJSON_IsObject(parent)) ? parent->child : nullptr) {}
    It begin() const { return It(m_first); }
    It end() const { return It(nullptr); }

  private:
    const cJSON* m_first;
};
inline Items items(const cJSON* parent) {
    return Items(parent);
}
int size(const cJSON* arrayOrObject);

// ---- Builders. Each add returns the added item (null only when memory runs out); a null
// `obj`/`arr` adds nothing.
Ptr newObject();
Ptr newArray();
cJSON* addInt(cJSON* obj, const char* key, int64_t value);
cJSON* addNumber(cJSON* obj, const char* key, double value);
cJSON* addBool(cJSON* obj, const char* key, bool value);
cJSON* addText(cJSON* obj, const char* key, std::string_view value);
cJSON* addNull(cJSON* obj, const char* key);
// Takes ownership of `item`.
cJSON* addItem(cJSON* obj, const char* key, Ptr item);
// Replaces the field (or adds it); takes ownership of `item`.
cJSON* setItem(cJSON* obj, const char* key, Ptr item);
void remove(cJSON* obj, const char* key);
cJSON* pushInt(cJSON* arr, int64_t value);
cJSON* pushNumber(cJSON* arr, double value);
cJSON* pushText(cJSON* arr, std::string_view value);
cJSON* pushItem(cJSON* arr, Ptr item);

}  // namespace json
