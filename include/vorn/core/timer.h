#pragma once
// One-shot timer on the engine's clock: its expiry runs on the main thread in
// the posted phase of the frame in which it falls due.
#include <functional>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API OneShotTimer {
public:
    OneShotTimer(Engine& engine, double intervalMs) : engine_(&engine), intervalMs_(intervalMs) {}
    ~OneShotTimer() { Stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    double intervalMs() const { return intervalMs_; }
    void SetElapsed(std::function<void()> fn) { elapsed_ = std::move(fn); }
    void Start() {
        Stop();
        id_ = engine_->AddTimer(intervalMs_ / 1000.0, [this] {
            id_ = 0;
            if (elapsed_) elapsed_();
        });
    }
    void Stop() {
        if (id_) engine_->CancelTimer(id_);
        id_ = 0;
    }
    bool running() const { return id_ != 0; }

private:
    Engine* engine_;
    double intervalMs_;
    std::function<void()> elapsed_;
    int id_ = 0;
};

}  // namespace vorn
