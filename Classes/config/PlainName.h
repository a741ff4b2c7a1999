#pragma once

#include <string>
#include <string_view>

// Names the server sends that end up inside file paths (map icons, board backgrounds). Only
// plain names are used: one path component of letters, digits, '_', '.' and '-', never "..".
bool isPlainName(std::string_view name);

// "img/maps/map_ico/<mapname>.png". An empty name gives the "mapx" icon; a name that is not
// plain gives it too, with a log line naming `who`.
std::string mapIconFile(const std::string& mapname, const char* who);
