#pragma once
// The random draws of the promotion views (which of the equally ranked
// entries to show). One generator per engine, seeded from the system at first
// use; a test or a host may seed it to make the draws repeatable.
#include <cstdint>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API PromotionRandom {
public:
    static void Seed(uint32_t seed);
    // A uniform draw from 0 .. count-1 (0 when count <= 1).
    static int Range(int count);
};

}  // namespace vorn
