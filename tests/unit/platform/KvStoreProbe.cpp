// A second process for the key/value store tests:
//   kvstore_probe FILE get KEY bool|int|string     prints the value, or "<absent>"
//   kvstore_probe FILE set KEY bool|int|string V   stores V
// FILE "-" keeps the default file in the writable directory.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/KvStore.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    auto* kv = engine::KvStore::getInstance();
    if (std::string(argv[1]) != "-") kv->setFile(argv[1]);
    std::string op = argv[2], key = argv[3], type = argv[4];
    if (op == "get") {
        if (!kv->has(key)) {
            std::printf("<absent>");
        } else if (type == "bool") {
            std::printf("%s", kv->getBool(key, false) ? "true" : "false");
        } else if (type == "int") {
            std::printf("%d", kv->getInt(key, -1));
        } else {
            std::printf("%s", kv->getString(key, "<default>").c_str());
        }
        return 0;
    }
    if (op == "set" && argc >= 6) {
        std::string v = argv[5];
        if (type == "bool") {
            kv->setBool(key, v == "true");
        } else if (type == "int") {
            kv->setInt(key, std::atoi(v.c_str()));
        } else {
            kv->setString(key, v);
        }
        return 0;
    }
    return 2;
}
