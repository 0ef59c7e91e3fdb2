/*
 * Keeps each written event in arrival order in a plain vector, which tests query by name through
 * Count and Find or read directly.
 */
#pragma once
// Records analytics events sent to the engine's event sink.
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/services/event_sink.h"

namespace vorn::test {

class EventRecorder : public EventSink {
public:
    struct Event {
        std::string name;
        StringMap params;
    };
    void Write(const std::string& name, const StringMap& params) override { events.push_back({name, params}); }
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e.name == name;
        return n;
    }
    // Returns the first match, or null when none arrived. The pointer refers into the vector, so a
    // later Write may invalidate it.
    const Event* Find(const std::string& name) const {
        for (auto& e : events)
            if (e.name == name) return &e;
        return nullptr;
    }
    std::vector<Event> events;

    static std::shared_ptr<EventRecorder> Install(Engine& engine) {
        auto r = std::make_shared<EventRecorder>();
        engine.SetEventSink(r);
        return r;
    }
};

}  // namespace vorn::test
