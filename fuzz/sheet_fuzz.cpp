// Sprite sheet descriptions: any text cuts sprites inside the texture or fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/assets/res_manager_vorn.h"
#include "vorn/core/log.h"

// Reads the bytes as a description of a 64 by 100 texture and, when that succeeds, traps on a
// sprite that passes its far edges: x = 40 with width 30 ends at 70, beyond 64.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (vorn::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    vorn::Asset asset("fuzz.xml", vorn::AssetType::Sprites);
    asset.texture = vorn::Texture2D::Create(64, 100);
    std::string text(reinterpret_cast<const char*>(data), size);
    if (vorn::ResManager_Vorn::ReadSpritesByXML(text, asset))
        for (auto& [name, s] : asset.sprites)
            if (s->rect().x + s->rect().width > 64 || s->rect().y + s->rect().height > 100) __builtin_trap();
    return 0;
}
