// DispatchEvent with one argument and N handlers, against calling the same
// std::functions in a plain loop. Figures are per handler call
// (items_per_second is handler calls per second).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/gamekit/messenger_vorn.h"

using namespace vorn;

namespace {
int64_t g_sum = 0;
void Handler(int v) { g_sum += v; }

void BM_Dispatch(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine engine;
    const std::string name = "score";
    for (int i = 0; i < state.range(0); ++i)
        Messenger_Vorn::AddListener(name, Messenger_Vorn::Callback<int>([](int v) { Handler(v); }));
    int v = 0;
    for (auto _ : state) {
        Messenger_Vorn::DispatchEvent(name, ++v);
        benchmark::DoNotOptimize(g_sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same through a kept handle: no hashing or lookup of the name per call.
void BM_DispatchHandle(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine engine;
    const Messenger_Vorn::EventHandle name("score");
    for (int i = 0; i < state.range(0); ++i)
        Messenger_Vorn::AddListener(name.name(), Messenger_Vorn::Callback<int>([](int v) { Handler(v); }));
    int v = 0;
    for (auto _ : state) {
        Messenger_Vorn::DispatchEvent(name, ++v);
        benchmark::DoNotOptimize(g_sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainLoop(benchmark::State& state) {
    std::vector<std::function<void(int)>> fns;
    for (int i = 0; i < state.range(0); ++i) fns.emplace_back([](int v) { Handler(v); });
    int v = 0;
    for (auto _ : state) {
        ++v;
        for (auto& f : fns) f(v);
        benchmark::DoNotOptimize(g_sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
}  // namespace

BENCHMARK(BM_Dispatch)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_DispatchHandle)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_PlainLoop)->Arg(1)->Arg(10)->Arg(100);
