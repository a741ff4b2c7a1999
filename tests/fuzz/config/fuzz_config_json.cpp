// The resource reader and its lookups, and the word check, on arbitrary bytes. The first line
// of an input is also used as a word list for the rest, so list and text both vary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/CGameCfg.h"
#include "config/CSensitiveIndex.h"
#include "config/TextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    auto doc = CGameCfg::parseJsonCfg(text);
    if (doc) {
        for (const cJSON* item = doc->child; item; item = item->next) {
            if (!item->string) continue;
            std::string s = CGameCfg::strValue(doc.get(), item->string);
            (void)CGameCfg::intValue(doc.get(), item->string);
            (void)fillText(s, {1LL, std::string("x")});
            (void)utf8Cut(s, s.size() / 2);
        }
    }

    size_t nl = text.find('\n');
    std::string list = nl == std::string::npos ? text : text.substr(0, nl);
    std::string rest = nl == std::string::npos ? text : text.substr(nl + 1);
    CSensitiveIndex index;
    index.build(list);
    (void)index.contains(rest);
    return 0;
}
