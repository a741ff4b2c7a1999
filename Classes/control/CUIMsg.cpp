/*
 * Builds and edits the JSON object behind a UI message: make() and parse() create it, and both
 * typed setters wrap their value in a JSON item and go through setItem().
 */
#include "control/CUIMsg.h"

#include <utility>

CUIMsg::CUIMsg(json::Ptr object) : m_json(std::move(object)) {}

CUIMsg CUIMsg::make(int cmd, int err) {
    json::Ptr obj = json::newObject();
    json::addInt(obj.get(), "cmd", cmd);
    json::addInt(obj.get(), "err", err);
    return CUIMsg(std::move(obj));
}

CUIMsg CUIMsg::parse(std::string_view text) {
    return CUIMsg(json::parse(text));
}

// Replacing in place keeps the field where it was in the printed text.
CUIMsg& CUIMsg::setInt(const char* key, int64_t value) {
    return setItem(key, json::Ptr(cJSON_CreateNumber(static_cast<double>(value))));
}

CUIMsg& CUIMsg::setText(const char* key, std::string_view value) {
    // The view need not end in a null byte, which cJSON needs, hence the copy; text after an
    // embedded null is lost.
    return setItem(key, json::Ptr(cJSON_CreateString(std::string(value).c_str())));
}

CUIMsg& CUIMsg::setItem(const char* key, json::Ptr item) {
    json::setItem(m_json.get(), key, std::move(item));
    return *this;
}

CUIMsg CUIMsg::clone() const {
    return CUIMsg(json::clone(m_json.get()));
}
