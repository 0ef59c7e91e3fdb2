/*
 * Ties three diagnostic aids to the engine: crash reports, a queue of on-screen notes and a count
 * of logged errors. The crash part installs the reporter, asks the analytics service about its
 * dependencies, and on a good answer, brought to the main thread, starts a task that sends the
 * stored reports as events. Notes are children of one container, where the last child is the one
 * on show and closing it reveals the one before it. The error count is fed by a log sink that
 * holds the counter only weakly.
 */
#include "vorn/sdk/diagnostics.h"

#include <algorithm>

#include "vorn/core/log.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/services/analytics_service.h"
#include "vorn/services/crash_reporter.h"
#include "vorn/ui/button.h"
#include "vorn/ui/text.h"

namespace vorn {

namespace {

// Hands the reports of earlier crashes to the analytics pipeline once it
// delivers straight to the service (so a report is removed only after the
// service has taken its event).
Task HandOverReports(Engine* engine) {
    while (!AnalyticsManager::analyticsInitialized()) co_await WaitSeconds{0.5};
    auto reporter = CurrentCrashReporter(*engine);
    for (const CrashReport& r : reporter->PendingReports()) {
        // The report text is cut to its first 16000 bytes; a shorter one goes whole, since substr
        // clamps the length.
        StringMap p{{"cause", r.cause},
                    {"version", r.version},
                    {"shell_version", r.shellVersion},
                    {"report", r.text.substr(0, 16000)}};
        AnalyticsManager::SendEvent("crash_report", p, false);
        reporter->Remove(r);
        Log::Info("CrashReporter: report " + r.path + " handed to analytics");
    }
}

}  // namespace

// ---- crash reporter start ---------------------------------------------------

void CrashReporterStart::Start() {
    Engine& e = engine();
    auto reporter = CurrentCrashReporter(e);
    // Installed ahead of the dependency query, so installation does not hang on what that query
    // answers.
    reporter->Install(e.app().persistentDataPath, e.app().version);
    Ref<CrashReporterStart> self(this);
    Engine* ep = &e;
    {
        // The engine pointer in the handle tells the service's callback that this component still
        // lives; both sides touch it only under this mutex.
        std::lock_guard<std::mutex> lock(handle_->mutex);
        handle_->engine = ep;
    }
    std::weak_ptr<Handle> weak = handle_;
    waiting_ = e.BeginRealOperation();  // the virtual clock follows real time until the answer
    // The answer comes on the service's thread; it is handled on the main thread.
    CurrentAnalyticsService(e)->CheckAndFixDependencies([weak, self, ep](DependencyStatus status) {
        auto h = weak.lock();
        if (!h) return;
        // Held until Post has returned, so OnDestroy cannot clear the pointer between the check
        // and the use of `ep`.
        std::lock_guard<std::mutex> lock(h->mutex);
        if (!h->engine) return;
        ep->Post([self, ep, status] {
            CrashReporterStart* me = self.get();
            // The component may be destroyed after the post and before this runs, so the reference
            // is checked again here.
            if (!me) return;
            // Released before the status is looked at, so a failed answer also ends the real-time
            // operation.
            me->waiting_.reset();
            if (status != DependencyStatus::Available) {
                Log::Error(std::string("CrashReporter: could not resolve all analytics dependencies: ") +
                           DependencyStatusName(status));
                return;
            }
            CurrentCrashReporter(*ep)->SetReportUncaughtExceptionsAsFatal(true);
            Log::Info("CrashReporter: crash reporting is on");
            me->StartTask(HandOverReports(ep));
        });
    });
}

void CrashReporterStart::OnDestroy() {
    // Waits for a callback that is already inside its lock; one that comes later finds null and
    // posts nothing.
    std::lock_guard<std::mutex> lock(handle_->mutex);
    handle_->engine = nullptr;
}

// ---- notes --------------------------------------------------------------------

namespace {

// CreateTip finds the text again through the child name "info", so the two must agree.
GameObject* MakeNote(Engine& e, Transform* parent) {
    GameObject* note = e.CreateObject("tip", parent, true);
    GameObject* info = e.CreateObject("info", note->transform(), true);
    info->AddComponent<Text>();
    note->AddComponent<Button>();
    return note;
}

}  // namespace

void EventTipManager::RegisterTemplate(Engine& engine) {
    engine.RegisterTemplate("enentTip", [](Engine& e, Transform* parent) {
        GameObject* root = e.CreateObject("enentTip", parent, true);
        EventTipManager* m = root->AddComponent<EventTipManager>();
        GameObject* tip = MakeNote(e, root->transform());
        // This sample note hangs under the root, not the container, so it never counts as a queued
        // note.
        tip->SetActive(false);
        GameObject* container = e.CreateObject("container", root->transform(), true);
        m->tipTemplate = tip->transform();
        m->container = container->transform();
        return root;
    });
}

namespace {
struct TipSlot {
    Ref<EventTipManager> instance;
};
}  // namespace

// Returns the live instance of the current engine or builds one that survives scene loads. When
// instantiation or the component lookup fails it returns null and leaves the slot empty, so the
// next call tries again.
EventTipManager* EventTipManager::Instance() {
    Engine& e = Engine::Current();
    TipSlot& slot = e.State<TipSlot>();
    if (EventTipManager* m = slot.instance.get()) return m;
    if (!e.HasTemplate("enentTip")) RegisterTemplate(e);
    GameObject* go = e.Instantiate("enentTip");
    if (!go) return nullptr;
    EventTipManager* m = go->GetComponent<EventTipManager>();
    if (!m) return nullptr;
    e.DontDestroyOnLoad(go);
    slot.instance = Ref<EventTipManager>(m);
    return m;
}

void EventTipManager::OnDestroy() {
    TipSlot& slot = engine().State<TipSlot>();
    // Only the registered instance clears the slot; destroying another one leaves it alone.
    if (slot.instance.get() == this) slot.instance = {};
}

void EventTipManager::CreateTip(const std::string& tip) {
    if (!container) return;
    GameObject* note = MakeNote(engine(), container);
    note->SetActive(false);
    // New notes enter at the front while the display takes from the end, so notes appear in the
    // order they were created.
    note->transform()->SetAsFirstSibling();
    note->transform()->SetLocalPosition({0, 0, 0});
    note->transform()->SetLocalScale({1, 1, 1});
    note->SetName(std::to_string(num++));
    // One line per "(" piece.
    size_t longest = 0, pieces = 0, start = 0;
    // Measures the text for the box size. "ab(cde)" splits into "ab" (2) and "cde)" (4), so
    // longest is 4 and pieces is 2, giving a box of 64 by 90. The bracket that splits is not
    // counted.
    while (true) {
        size_t at = tip.find('(', start);
        longest = std::max(longest, (at == std::string::npos ? tip.size() : at) - start);
        ++pieces;
        if (at == std::string::npos) break;
        start = at + 1;
    }
    if (auto* rt = dynamic_cast<RectTransform*>(note->transform()))
        rt->sizeDelta = {16.0f * static_cast<float>(longest), 45.0f * static_cast<float>(pieces)};
    std::string shown;
    for (char c : tip) shown += c == '(' ? std::string("\n(") : std::string(1, c);
    if (Transform* info = note->transform()->Find("info"))
        if (Text* t = info->gameObject()->GetComponent<Text>()) t->text = shown;
    if (Button* b = note->GetComponent<Button>()) b->onClick.AddListener([this] { ClickTip(); });
    // Only a note that finds the queue empty is shown at once; the others wait for ClickTip.
    if (container->childCount() == 1) CloseTip();
}

// Activates the last note in the container; the removal itself happens in ClickTip.
void EventTipManager::CloseTip() {
    if (!container || container->childCount() == 0) return;
    container->GetChild(container->childCount() - 1)->gameObject()->SetActive(true);
}

void EventTipManager::ClickTip() {
    if (!container || container->childCount() == 0) return;
    Transform* shown = container->GetChild(container->childCount() - 1);
    // Its fade tweens stop with it (target tweens end when their target is destroyed).
    shown->SetParent(transform());
    engine().Destroy(shown->gameObject());
    CloseTip();
}

// ---- log hook -------------------------------------------------------------------

ExceptionManager::~ExceptionManager() {
    if (sinkId_) Log::RemoveSink(sinkId_);
}

// Adds the sink in debug mode only, and once: a nonzero sinkId_ makes a repeated call return.
void ExceptionManager::Init() {
    if (!AppConst::DebugMode() || sinkId_) return;
    std::weak_ptr<std::atomic<int>> errors = errors_;
    sinkId_ = Log::AddSink([errors](LogLevel level, const std::string&) {
        if (level != LogLevel::Error) return;
        if (auto e = errors.lock()) ++*e;
    });
}

int ExceptionManager::errorsSeen() const { return errors_->load(); }

}  // namespace vorn
