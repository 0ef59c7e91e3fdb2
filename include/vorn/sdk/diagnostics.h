#pragma once
// Diagnostics: the crash reporter start, the on-screen list of debug notes and
// the debug hook on the engine's log.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class Transform;

// On its first frame: checks the analytics service's dependencies, then
// switches the crash reporter to report uncaught exceptions as fatal and hands
// the reports of earlier crashes to the analytics upload.
class VORN_API CrashReporterStart : public Component {
public:
    void Start() override;
    void OnDestroy() override;

private:
    struct Handle {
        std::mutex mutex;
        Engine* engine = nullptr;
    };
    std::shared_ptr<Handle> handle_ = std::make_shared<Handle>();
    std::unique_ptr<Engine::RealOperation> waiting_;
};

// Debug notes shown one at a time, oldest first, dismissed by a tap. Lives on
// an instance of the built-in template "enentTip".
class VORN_API EventTipManager : public Component {
public:
    // The manager, created from the template on first use; null without the template.
    static EventTipManager* Instance();
    Transform* tipTemplate = nullptr;  // one note: an object with a text child "info"
    Transform* container = nullptr;    // parent of the notes
    int32_t num = 1;

    void CreateTip(const std::string& tip);
    void CloseTip();
    void ClickTip();
    void OnDestroy() override;

    // Registers the built-in template "enentTip" (hosts call it once per engine).
    static void RegisterTemplate(Engine& engine);
};

// With DebugMode on, watches the engine's error messages (and does nothing else with them).
class VORN_API ExceptionManager {
public:
    ~ExceptionManager();
    void Init();
    int errorsSeen() const;

private:
    int sinkId_ = 0;
    std::shared_ptr<std::atomic<int>> errors_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vorn
