/*
 * Draws random indices for promotion choices from a generator kept in the engine's state, which
 * Seed can make repeatable.
 */
#include "vorn/sdk/promotion_random.h"

#include <random>

#include "vorn/core/engine.h"

namespace vorn {
namespace {

struct PromotionRandomState {
    std::mt19937 gen{std::random_device{}()};
};

}  // namespace

void PromotionRandom::Seed(uint32_t seed) { Engine::Current().State<PromotionRandomState>().gen.seed(seed); }

int PromotionRandom::Range(int count) {
    // Returns without drawing, so the generator's sequence does not advance.
    if (count <= 1) return 0;
    std::uniform_int_distribution<int> d(0, count - 1);
    return d(Engine::Current().State<PromotionRandomState>().gen);
}

}  // namespace vorn
