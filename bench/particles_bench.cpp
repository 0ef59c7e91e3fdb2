// One AdvanceTime frame (1/60 s) of a full pool of 16,383 particles, for each
// emitter type, on one thread. Counters: us_per_frame; allocs_per_frame (every
// operator new of the process is counted); bytes_per_frame written into the
// mesh arrays (4 vertices and 4 colours per live particle, written by the
// emitter and copied once more into its Mesh); floor_us, the time
// those bytes take at the machine's measured memory write bandwidth; and
// ratio = us_per_frame / floor_us (1 would be as fast as memory allows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/gamekit/particle2d.h"

namespace {
std::atomic<int64_t> g_allocs{0};
}  // namespace

// Counting replacements of the global allocation functions.
void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace vorn;

namespace {

// Best of a few passes of memset over 512 MiB, in bytes per second.
double WriteBandwidth() {
    static const double bandwidth = [] {
        const size_t size = size_t{512} << 20;
        std::unique_ptr<char[]> buf(new char[size]);
        std::memset(buf.get(), 1, size);  // touch every page first
        double best = 0;
        for (int pass = 0; pass < 5; ++pass) {
            auto t0 = std::chrono::steady_clock::now();
            std::memset(buf.get(), pass, size);
            benchmark::DoNotOptimize(buf.get());
            benchmark::ClobberMemory();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::max(best, static_cast<double>(size) / s);
        }
        return best;
    }();
    return bandwidth;
}

std::shared_ptr<Particle2DConfig> Effect(EmitterType type) {
    auto c = std::make_shared<Particle2DConfig>();
    c->emitterType = type;
    c->maxParticles = Particle2D::MAX_NUM_PARTICLES;
    c->lifespan = 2;
    c->lifespanVariance = 0;  // deaths and births balance: the pool stays full
    c->emitterXVariance = c->emitterYVariance = 20;
    c->gravityY = -150;
    c->radialAcceleration = 30;
    c->tangentialAcceleration = 40;
    c->startRotationVariance = 1;
    c->endRotation = 6;  // quads turn: the rotated corner path
    c->startColorVariance = {0.1f, 0.1f, 0.1f, 0};
    c->endColor = {0.2f, 0.4f, 1, 0};
    c->maxRadius = 200;
    c->minRadius = 10;
    c->rotatePerSecond = 1.5f;
    return c;
}

void BM_AdvanceTime(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    const auto type = static_cast<EmitterType>(state.range(0));
    auto texture = Texture2D::Create(32, 32);
    auto config = Effect(type);
    config->texture = texture;
    Particle2D emitter;
    emitter.random.Seed(1);
    emitter.Init(nullptr);
    emitter.SetParticle2DConfigVO(config, /*prewarm*/ true);
    for (int i = 0; i < 240; ++i) emitter.AdvanceTime(1.0f / 60);  // into the steady state

    int64_t frames = 0, liveSum = 0;
    double seconds = 0;
    const int64_t allocsBefore = g_allocs.load();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        emitter.AdvanceTime(1.0f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(emitter.vertices().data());
        ++frames;
        liveSum += emitter.numParticles();
    }
    const int64_t allocs = g_allocs.load() - allocsBefore;
    const double live = static_cast<double>(liveSum) / static_cast<double>(frames);
    // The emitter's arrays for the live quads, then the whole vertex and colour arrays into the mesh.
    const double slots = static_cast<double>(emitter.capacity());
    const double bytes = (live + slots) * (4 * sizeof(Vector3) + 4 * sizeof(Color32));
    const double us = seconds / static_cast<double>(frames) * 1e6;
    const double floorUs = bytes / WriteBandwidth() * 1e6;
    state.counters["live"] = live;
    state.counters["us_per_frame"] = us;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["bytes_per_frame"] = bytes;
    state.counters["bandwidth_GBps"] = WriteBandwidth() / 1e9;
    state.counters["floor_us"] = floorUs;
    state.counters["ratio"] = us / floorUs;
}

}  // namespace

BENCHMARK(BM_AdvanceTime)
    ->Arg(static_cast<int>(EmitterType::GRAVITY))
    ->ArgName("gravity")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvanceTime)->Arg(static_cast<int>(EmitterType::RADIAL))->ArgName("radial")->Unit(benchmark::kMicrosecond);
