/*
 * Checks names before they become part of a file path and falls back to a stock map icon when a
 * name does not pass.
 */
#include "config/PlainName.h"

#include "engine/Log.h"

bool isPlainName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    // Slashes are not in the set, so a name cannot add a directory: "map1.v2" passes, "a/b" does
    // not.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string mapIconFile(const std::string& mapname, const char* who) {
    std::string name = mapname;
    if (name.empty()) {
        name = "mapx";
    } else if (!isPlainName(name)) {
        engine::log("%s: map name \"%s\" is not a plain name, mapx shown", who, name.c_str());
        name = "mapx";
    }
    return "img/maps/map_ico/" + name + ".png";
}
