// The atlas reader on arbitrary files: a bad atlas is logged and skipped, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tolv-fuzz-plist-" + std::to_string(::getpid()) + ".plist";
    static engine::LogCapture quiet;  // the reader logs every bad frame
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    engine::SpriteFrameCache cache;
    engine::Texture* texture = engine::Texture::createEmpty("atlas.png");
    texture->retain();
    cache.addSpriteFramesWithFile(path, texture);
    for (const auto& name : cache.framesOfFile(path))
        (void)cache.spriteFrame(name);
    cache.clear();
    texture->release();
    engine::AutoreleasePool::drain();  // what a frame's end would do
    quiet.clear();
    return 0;
}
