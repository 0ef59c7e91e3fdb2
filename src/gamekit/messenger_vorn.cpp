/*
 * Keeps a table of event names and listener chains for an engine and reaches it through a cached
 * state pointer. Event handles remember the chain they last looked up together with an epoch, and
 * a change of the table moves the epoch so that they look it up again. A chain replaced or erased
 * during a dispatch is parked in a retired list, because the running broadcast may still be
 * walking it. A helper component that outlives scene loads runs the cleanup when it is disabled.
 */
#include "vorn/gamekit/messenger_vorn.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "vorn/core/log.h"

namespace vorn {

std::string DemangleTypeName(const char* mangled) {
    int status = 0;
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // A name that can't be demangled is returned as given. The buffer comes from malloc, hence the
    // free below.
    std::string name = status == 0 && out ? out : mangled;
    std::free(out);
    return name;
}

Messenger_Vorn::State::~State() {
    // A cached pointer to this state would dangle once the state is gone.
    if (cache_ == this) cache_ = nullptr;
}

// Finds the current engine's state, makes its helper object on first use, and caches the state for
// the calls that follow.
Messenger_Vorn::State& Messenger_Vorn::SlowState() {
    Engine& e = Engine::Current();
    State& s = e.State<State>();
    s.engine = &e;
    if (!s.messengerHelper) {
        GameObject* go = e.CreateObject("MessengerHelper");
        s.messengerHelper = go->AddComponent<MessengerHelper_Vorn>();
    }
    cache_ = &s;
    return s;
}

void Messenger_Vorn::Replace(State& s, ChainPtr& slot, ChainPtr next) {
    if (s.dispatching > 0 && slot) s.retired.push_back(std::move(slot));
    slot = std::move(next);
    s.epoch = NextEpoch();  // handles hold the chain itself
}

void Messenger_Vorn::Refresh(State& s, const EventHandle& event) {
    // Any change of the table changes the epoch, so the chain found here stays
    // the entry's (and alive) until the epoch moves on.
    auto it = s.table.find(event.name_);
    event.chain_ = it == s.table.end() ? nullptr : it->second.get();
    event.checked_ = nullptr;
    event.state_ = &s;
    event.epoch_ = s.epoch;
}

void Messenger_Vorn::ClearRetired(State& s) { s.retired.clear(); }

// One counter serves all engines, so a number drawn for one state is not drawn again for another
// and a handle can't mistake their tables.
uint64_t Messenger_Vorn::NextEpoch() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

void Messenger_Vorn::Erase(State& s, const std::string& eventType) {
    auto found = s.table.find(eventType);
    if (found == s.table.end()) return;
    s.epoch = NextEpoch();
    if (s.dispatching > 0) s.retired.push_back(std::move(found->second));
    s.table.erase(found);
    auto it = std::find(s.order.begin(), s.order.end(), eventType);
    if (it != s.order.end()) s.order.erase(it);
}

// The removal of the last listener takes the event's entry with it, so HasEventListener turns
// false.
void Messenger_Vorn::OnListenerRemoved(const std::string& eventType) {
    State& s = S();
    auto it = s.table.find(eventType);
    if (it != s.table.end() && it->second->Size() == 0) Erase(s, eventType);
}

Messenger_Vorn::BroadcastException Messenger_Vorn::CreateBroadcastSignatureException(const std::string& eventType) {
    return BroadcastException("Broadcasting message \"" + eventType +
                              "\" but listeners have a different signature than the broadcaster.");
}

void Messenger_Vorn::MarkAsPermanent(const std::string& eventType) { S().permanentMessages_Vorn.push_back(eventType); }

void Messenger_Vorn::Cleanup() { CleanupState(S()); }

void Messenger_Vorn::CleanupState(State& s) {
    // Names are collected first, because Erase changes the order list being walked.
    std::vector<std::string> remove;
    for (const std::string& name : s.order)
        if (std::find(s.permanentMessages_Vorn.begin(), s.permanentMessages_Vorn.end(), name) ==
            s.permanentMessages_Vorn.end())
            remove.push_back(name);
    for (const std::string& name : remove) Erase(s, name);
}

void Messenger_Vorn::PrintEventTable() {
    State& s = S();
    Log::Info("\t\t\t=== MESSENGER PrintEventTable ===");
    for (const std::string& name : s.order) Log::Info("\t\t\t" + name + "\t\t" + s.table.at(name)->signatureName);
    Log::Info("\n");
}

bool Messenger_Vorn::HasEventListener(const std::string& eventType) { return S().table.count(eventType) != 0; }

void MessengerHelper_Vorn::Awake() { engine().DontDestroyOnLoad(gameObject()); }

// The bus of this object's engine (no new helper is made while the engine closes).
void MessengerHelper_Vorn::OnDisable() { Messenger_Vorn::CleanupState(engine().State<Messenger_Vorn::State>()); }

}  // namespace vorn
