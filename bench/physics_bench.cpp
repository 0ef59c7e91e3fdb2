// 2D overlap queries: OverlapCircleAll among 10,000 colliders of which 20
// overlap the query, against a brute-force loop over every collider; and the
// per-frame cost of keeping 10,000 colliders in step when 100 of them move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/physics/collider2d.h"
#include "vorn/physics/physics2d.h"

using namespace vorn;

namespace {

struct Field {
    Engine engine;
    std::vector<CircleCollider2D*> colliders;
    std::vector<Vector2> centres;
    // 9,980 circles of radius 1 spread over a 2,000 x 2,000 square away from the
    // origin, and 20 circles inside the query circle at the origin.
    Field() {
        Log::SetConsoleEnabled(false);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> far(50, 2000);
        for (int i = 0; i < 10000; ++i) {
            Vector2 c =
                i < 20 ? Vector2{static_cast<float>(i % 5), static_cast<float>(i / 5)} : Vector2{far(rng), far(rng)};
            GameObject* go = engine.CreateObject("c");
            go->transform()->SetLocalPosition({c.x, c.y, 0});
            auto* col = go->AddComponent<CircleCollider2D>();
            col->SetRadius(1);
            colliders.push_back(col);
            centres.push_back(c);
        }
        Physics2D::SyncTransforms();
    }
};

void BM_OverlapCircleAll_10k(benchmark::State& state) {
    Field f;
    size_t found = 0;
    for (auto _ : state) {
        auto hits = Physics2D::OverlapCircleAll({2, 2}, 8);
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["found"] = static_cast<double>(found);
}

// What a game would otherwise write: test every collider's circle.
void BM_BruteForceCircles_10k(benchmark::State& state) {
    Field f;
    size_t found = 0;
    for (auto _ : state) {
        std::vector<Collider2D*> hits;
        for (size_t i = 0; i < f.colliders.size(); ++i) {
            Vector3 p = f.colliders[i]->transform()->position();
            float dx = p.x - 2, dy = p.y - 2, r = 8 + f.colliders[i]->radius();
            if (dx * dx + dy * dy <= r * r) hits.push_back(f.colliders[i]);
        }
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["found"] = static_cast<double>(found);
}

// One frame's sync after 100 of the 10,000 objects moved.
void BM_Sync_100Moved_10k(benchmark::State& state) {
    Field f;
    float k = 0;
    for (auto _ : state) {
        k += 0.5f;
        for (int i = 0; i < 100; ++i) {
            Vector2 c = f.centres[static_cast<size_t>(i * 97 + 20)];
            f.colliders[static_cast<size_t>(i * 97 + 20)]->transform()->SetLocalPosition({c.x + std::sin(k), c.y, 0});
        }
        Physics2D::SyncTransforms();
    }
}

}  // namespace

BENCHMARK(BM_OverlapCircleAll_10k);
BENCHMARK(BM_BruteForceCircles_10k);
BENCHMARK(BM_Sync_100Moved_10k)->Unit(benchmark::kMicrosecond);
