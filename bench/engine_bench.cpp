// Engine core costs: task resumes and per-frame component calls.
#include <benchmark/benchmark.h>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

Task Looping(int64_t* counter) {
    while (true) {
        co_await NextFrame{};
        ++*counter;
    }
}

Task Sleeping() { co_await WaitSeconds{1e9}; }

class Ticking : public Component {
public:
    int64_t* counter = nullptr;
    void Update() override { ++*counter; }
};

class Idle : public Component {};

// 10,000 tasks waiting for the next frame; one frame resumes every one of them.
// Reported: time per resume.
void BM_TaskResume_10kWaiting(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    int64_t resumes = 0;
    for (int i = 0; i < 10000; ++i) e.StartTask(Looping(&resumes));
    e.Step();
    for (auto _ : state) e.Step();
    state.SetItemsProcessed(resumes);
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(resumes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TaskResume_10kWaiting)->Unit(benchmark::kMicrosecond);

// One task resumed per frame while 10,000 others sleep on long timers.
void BM_OneResumeAmong_10kSleeping(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    for (int i = 0; i < 10000; ++i) e.StartTask(Sleeping());
    int64_t resumes = 0;
    e.StartTask(Looping(&resumes));
    e.Step();
    for (auto _ : state) e.Step();
    state.SetItemsProcessed(resumes);
}
BENCHMARK(BM_OneResumeAmong_10kSleeping)->Unit(benchmark::kNanosecond);

// One frame with 10,000 components that each have a per-frame call.
void BM_Frame_10kUpdatingComponents(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Engine e;
    int64_t calls = 0;
    for (int i = 0; i < 10000; ++i) e.CreateObject("c")->AddComponent<Ticking>()->counter = &calls;
    for (int i = 0; i < 10000; ++i) e.CreateObject("idle")->AddComponent<Idle>();  // cost nothing per frame
    e.Step();
    for (auto _ : state) e.Step();
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_Frame_10kUpdatingComponents)->Unit(benchmark::kMicrosecond);

}  // namespace
