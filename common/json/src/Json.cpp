/*
 * Wraps cJSON so that trees have one owner and a value is either read exactly or refused. The
 * field readers fetch an item with get and pass it to an as... reader; the integer ones end in
 * wholeNumber, or in a digit loop for numbers written as text. The builders create an item in a
 * Ptr and hand it to addItem or pushItem, which give up ownership only once cJSON has linked it
 * into the tree.
 */
#include "json/Json.h"

#include <cmath>

namespace json {

namespace {

// Printed text comes from cJSON's own allocator, so it must go back through cJSON_free and not
// delete.
struct TextDeleter {
    void operator()(char* s) const noexcept { cJSON_free(s); }
};

// Owns the raw text before copying it, so it is freed even if building the string throws.
std::string takeText(char* raw) {
    std::unique_ptr<char, TextDeleter> owned(raw);
    return owned ? std::string(owned.get()) : std::string();
}

// A whole JSON number within [lo, hi]; |lo|, |hi| <= 2^53 so the double holds them exactly.
std::optional<int64_t> wholeNumber(const cJSON* item, int64_t lo, int64_t hi) {
    if (!cJSON_IsNumber(item)) return std::nullopt;
    double d = item->valuedouble;
    // The range test must come before the cast, because converting a double that does not fit an
    // int64_t is undefined. 2.5 fails here, as its floor is 2.
    if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi)) return std::nullopt;
    return static_cast<int64_t>(d);
}

// Above 2^53 a double skips whole numbers: 2^53 + 1 would read as 2^53, so such values cannot be
// trusted to be what the text said.
constexpr int64_t kExact = int64_t{1} << 53;

}  // namespace

Ptr parse(std::string_view text) {
    const char* end = nullptr;
    // Parses by length, so the view needs no terminator, and reports in `end` where the value
    // stopped. The loop below then accepts `{} ` but refuses `{} x`.
    Ptr doc(cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, 0));
    if (!doc) return nullptr;
    // Only blanks may follow the value.
    const char* stop = text.data() + text.size();
    for (const char* p = end; p && p < stop; ++p) {
        // One NUL as the very last byte is allowed, for callers whose length counts the
        // terminator.
        if (*p == '\0' && p + 1 == stop) break;
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return nullptr;
    }
    return doc;
}

std::string print(const cJSON* item) {
    return item ? takeText(cJSON_PrintUnformatted(item)) : std::string();
}

std::string printPretty(const cJSON* item) {
    return item ? takeText(cJSON_Print(item)) : std::string();
}

Ptr clone(const cJSON* item) {
    return Ptr(item ? cJSON_Duplicate(item, 1) : nullptr);
}

std::optional<uint32_t> asU32(const cJSON* item) {
    auto v = wholeNumber(item, 0, std::numeric_limits<uint32_t>::max());
    return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

std::optional<int64_t> asInt(const cJSON* item, int64_t lo, int64_t hi) {
    if (lo > hi) return std::nullopt;
    // Narrows the range to what wholeNumber requires. A range wholly beyond 2^53 becomes empty and
    // matches nothing.
    return wholeNumber(item, std::max(lo, -kExact), std::min(hi, kExact));
}

std::optional<int64_t> asIntOrDigits(const cJSON* item, int64_t lo, int64_t hi) {
    if (cJSON_IsNumber(item)) return asInt(item, lo, hi);
    if (!cJSON_IsString(item) || !item->valuestring) return std::nullopt;
    const char* s = item->valuestring;
    bool negative = *s == '-';
    if (negative) ++s;
    // Refuses both an empty string and a lone "-".
    if (!*s) return std::nullopt;
    int64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return std::nullopt;
        v = v * 10 + (*s - '0');
        // Checked after each digit, so v is at most 2^53 before the next v * 10 + 9, which fits
        // easily in an int64_t. "-42" builds 42 and is negated after the loop.
        if (v > kExact) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> asNumber(const cJSON* item) {
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return std::nullopt;
    return item->valuedouble;
}

std::optional<std::string> asText(const cJSON* item) {
    if (!cJSON_IsString(item) || !item->valuestring) return std::nullopt;
    return std::string(item->valuestring);
}

std::optional<bool> asBool(const cJSON* item) {
    if (!cJSON_IsBool(item)) return std::nullopt;
    return cJSON_IsTrue(item) != 0;
}

// A null obj is covered too, since cJSON_IsObject returns false for null.
const cJSON* get(const cJSON* obj, const char* key) {
    if (!cJSON_IsObject(obj) || !key) return nullptr;
    return cJSON_GetObjectItemCaseSensitive(obj, key);
}

const cJSON* array(const cJSON* obj, const char* key) {
    const cJSON* item = get(obj, key);
    return cJSON_IsArray(item) ? item : nullptr;
}

const cJSON* object(const cJSON* obj, const char* key) {
    const cJSON* item = get(obj, key);
    return cJSON_IsObject(item) ? item : nullptr;
}

int size(const cJSON* arrayOrObject) {
    int n = 0;
    for (const cJSON* e : items(arrayOrObject)) {
        (void)e;
        ++n;
    }
    return n;
}

Ptr newObject() {
    return Ptr(cJSON_CreateObject());
}
Ptr newArray() {
    return Ptr(cJSON_CreateArray());
}

// On each early return the Ptr still owns the item and frees it. Existing keys are not looked up:
// adding a key twice leaves two fields, and get finds the first.
cJSON* addItem(cJSON* obj, const char* key, Ptr item) {
    if (!obj || !item || !key) return nullptr;
    cJSON* raw = item.get();
    if (!cJSON_AddItemToObject(obj, key, raw)) return nullptr;
    item.release();
    return raw;
}

// Replacing deletes the old item, so pointers into it obtained earlier must not be used
// afterwards.
cJSON* setItem(cJSON* obj, const char* key, Ptr item) {
    if (!cJSON_IsObject(obj) || !item || !key) return nullptr;
    if (!cJSON_GetObjectItemCaseSensitive(obj, key)) return addItem(obj, key, std::move(item));
    cJSON* raw = item.get();
    if (!cJSON_ReplaceItemInObjectCaseSensitive(obj, key, raw)) return nullptr;
    item.release();
    return raw;
}

void remove(cJSON* obj, const char* key) {
    if (cJSON_IsObject(obj) && key) cJSON_DeleteItemFromObjectCaseSensitive(obj, key);
}

cJSON* addInt(cJSON* obj, const char* key, int64_t value) {
    return addItem(obj, key, Ptr(cJSON_CreateNumber(static_cast<double>(value))));
}

cJSON* addNumber(cJSON* obj, const char* key, double value) {
    return addItem(obj, key, Ptr(cJSON_CreateNumber(value)));
}

cJSON* addBool(cJSON* obj, const char* key, bool value) {
    return addItem(obj, key, Ptr(cJSON_CreateBool(value)));
}

// The view may lack a terminator, so it is copied into a std::string first. cJSON stops at the
// first NUL inside the text.
cJSON* addText(cJSON* obj, const char* key, std::string_view value) {
    return addItem(obj, key, Ptr(cJSON_CreateString(std::string(value).c_str())));
}

cJSON* addNull(cJSON* obj, const char* key) {
    return addItem(obj, key, Ptr(cJSON_CreateNull()));
}

cJSON* pushItem(cJSON* arr, Ptr item) {
    if (!arr || !item) return nullptr;
    cJSON* raw = item.get();
    if (!cJSON_AddItemToArray(arr, raw)) return nullptr;
    item.release();
    return raw;
}

cJSON* pushInt(cJSON* arr, int64_t value) {
    return pushItem(arr, Ptr(cJSON_CreateNumber(static_cast<double>(value))));
}

cJSON* pushNumber(cJSON* arr, double value) {
    return pushItem(arr, Ptr(cJSON_CreateNumber(value)));
}

cJSON* pushText(cJSON* arr, std::string_view value) {
    return pushItem(arr, Ptr(cJSON_CreateString(std::string(value).c_str())));
}

}  // namespace json
