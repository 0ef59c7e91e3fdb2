#pragma once
// Publish and subscribe bus keyed by event names. Every handler of one name
// shares one signature (the argument count and types); mixing signatures under
// a name raises ListenerException, dispatching with another signature raises
// BroadcastException. Handlers run at once, on the dispatching thread.
//
// A handler is a `Messenger_Vorn::Callback<Args...>`: made from a function
// pointer (equal when the pointers are), from a callable (a copy of the
// Callback is the same handler, a new Callback from the same lambda is not) or
// by `Bind(object, &Class::Method)` (equal when object and method are).
// Handlers receive their arguments as `const Args&`; argument types are plain
// value types (no references, no const).
//
// An empty handler (null function pointer, empty callable) is refused with
// ListenerException.
//
// Signature names read as C++ function types: "void()", "void(int)",
// "void(int, std::string)". Dispatching a string literal counts as std::string.
//
// The state belongs to the current engine (a new engine is a fresh bus).
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

// The readable name of a type from its mangled name (the messenger's signature names).
VORN_API std::string DemangleTypeName(const char* mangled);

namespace messenger_detail {

inline std::string Demangle(const char* mangled) { return DemangleTypeName(mangled); }

template <class T>
struct TypeName {
    static std::string Get() { return Demangle(typeid(T).name()); }
};
#define VORN_MESSENGER_TYPE_NAME(T, N)         \
    template <>                                \
    struct TypeName<T> {                       \
        static std::string Get() { return N; } \
    };
VORN_MESSENGER_TYPE_NAME(bool, "bool")
VORN_MESSENGER_TYPE_NAME(char, "char")
VORN_MESSENGER_TYPE_NAME(int, "int")
VORN_MESSENGER_TYPE_NAME(unsigned, "unsigned int")
VORN_MESSENGER_TYPE_NAME(long, "long")
VORN_MESSENGER_TYPE_NAME(long long, "long long")
VORN_MESSENGER_TYPE_NAME(unsigned long, "unsigned long")
VORN_MESSENGER_TYPE_NAME(float, "float")
VORN_MESSENGER_TYPE_NAME(double, "double")
VORN_MESSENGER_TYPE_NAME(std::string, "std::string")
#undef VORN_MESSENGER_TYPE_NAME

template <class... A>
std::string SignatureName() {
    std::string out = "void(";
    bool first = true;
    ((out += (first ? "" : ", "), out += TypeName<A>::Get(), first = false), ...);
    return out + ")";
}

// What a dispatch argument counts as: decayed, with character strings as std::string.
template <class T>
struct Normalize {
    using type = std::decay_t<T>;
};
template <class T>
requires std::is_same_v < std::decay_t<T>,
const char* > || std::is_same_v<std::decay_t<T>, char*> struct Normalize<T> { using type = std::string; };
template <class T>
using Normalized = typename Normalize<T>::type;

}  // namespace messenger_detail

class MessengerHelper_Vorn;

class VORN_API Messenger_Vorn {
public:
    class ListenerException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    class BroadcastException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    template <class... A>
    class Callback {
        static_assert((std::is_same_v<A, std::decay_t<A>> && ...), "handler argument types are plain value types");

    public:
        using Fn = std::function<void(const A&...)>;
        Callback() = default;
        template <class... B>
        requires(sizeof...(B) == sizeof...(A) && (std::is_same_v<std::remove_cvref_t<B>, A> && ...))
            Callback(void (*fn)(B...))
            : fn_(fn ? std::make_shared<Fn>(fn) : nullptr) {
            std::memcpy(key_, &fn, sizeof fn);
            keyLen_ = sizeof fn;
        }
        template <class F>
        requires(!std::is_function_v<std::remove_pointer_t<F>> && !std::is_same_v<std::decay_t<F>, Callback> &&
                 std::is_invocable_v<F&, const A&...>) Callback(F f)
            : fn_(std::make_shared<Fn>(std::move(f))) {
            const void* p = fn_.get();
            std::memcpy(key_, &p, sizeof p);
            keyLen_ = sizeof p;
        }
        // A member function of an object; equal to every other Bind of the same pair.
        template <class C>
        static Callback Bind(C* object, void (C::*method)(A...)) {
            Callback c;
            c.fn_ = std::make_shared<Fn>([object, method](const A&... a) { (object->*method)(a...); });
            static_assert(sizeof object + sizeof method <= sizeof c.key_);
            std::memcpy(c.key_, &object, sizeof object);
            std::memcpy(c.key_ + sizeof object, &method, sizeof method);
            c.keyLen_ = sizeof object + sizeof method;
            return c;
        }
        // False for an empty handler (a null function pointer or an empty callable).
        explicit operator bool() const { return fn_ && *fn_; }
        bool operator==(const Callback& o) const {
            return keyLen_ == o.keyLen_ && std::memcmp(key_, o.key_, keyLen_) == 0;
        }
        void operator()(const A&... a) const { (*fn_)(a...); }

    private:
        std::shared_ptr<Fn> fn_;
        unsigned char key_[3 * sizeof(void*)] = {};
        size_t keyLen_ = 0;
    };

    // ---- adding and removing ----
    template <class... A>
    static void AddListener(const std::string& eventType, Callback<A...> handler);
    template <class... A>
    static void RemoveListener(const std::string& eventType, const Callback<A...>& handler);
    // Plain functions and lambdas name their own signature.
    static void AddListener(const std::string& eventType, void (*handler)()) {
        AddListener<>(eventType, Callback<>(handler));
    }
    template <class A1>
    static void AddListener(const std::string& eventType, void (*handler)(A1)) {
        AddListener<std::remove_cvref_t<A1>>(eventType, Callback<std::remove_cvref_t<A1>>(handler));
    }
    template <class A1, class A2>
    static void AddListener(const std::string& eventType, void (*handler)(A1, A2)) {
        AddListener<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>>(
            eventType, Callback<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>>(handler));
    }
    template <class A1, class A2, class A3>
    static void AddListener(const std::string& eventType, void (*handler)(A1, A2, A3)) {
        AddListener<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>, std::remove_cvref_t<A3>>(
            eventType, Callback<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>, std::remove_cvref_t<A3>>(handler));
    }
    static void RemoveListener(const std::string& eventType, void (*handler)()) {
        RemoveListener<>(eventType, Callback<>(handler));
    }
    template <class A1>
    static void RemoveListener(const std::string& eventType, void (*handler)(A1)) {
        RemoveListener<std::remove_cvref_t<A1>>(eventType, Callback<std::remove_cvref_t<A1>>(handler));
    }
    template <class A1, class A2>
    static void RemoveListener(const std::string& eventType, void (*handler)(A1, A2)) {
        RemoveListener<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>>(
            eventType, Callback<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>>(handler));
    }
    template <class A1, class A2, class A3>
    static void RemoveListener(const std::string& eventType, void (*handler)(A1, A2, A3)) {
        RemoveListener<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>, std::remove_cvref_t<A3>>(
            eventType, Callback<std::remove_cvref_t<A1>, std::remove_cvref_t<A2>, std::remove_cvref_t<A3>>(handler));
    }

    // ---- dispatching: the argument types name the signature ----
    template <class... P>
    static void DispatchEvent(std::string_view eventType, const P&... args) {
        static_assert(sizeof...(P) <= 3, "at most three arguments");
        Dispatch<messenger_detail::Normalized<P>...>(eventType, args...);
    }

    // An event name kept by a caller that dispatches it often: it remembers the
    // name's table entry, so a dispatch through it skips hashing and looking up
    // the name until the table's entries change (an entry made or removed, the
    // bus cleaned, another engine). Behaves exactly as dispatching by name.
    class EventHandle {
    public:
        explicit EventHandle(std::string eventType) : name_(std::move(eventType)) {}
        const std::string& name() const { return name_; }

    private:
        friend class Messenger_Vorn;
        std::string name_;
        mutable const void* state_ = nullptr;
        mutable uint64_t epoch_ = 0;
        mutable const void* chain_ = nullptr;              // the entry's chain; null when the name has none
        mutable const std::type_info* checked_ = nullptr;  // a dispatch signature found to match it
    };
    template <class... P>
    static void DispatchEvent(const EventHandle& event, const P&... args) {
        static_assert(sizeof...(P) <= 3, "at most three arguments");
        DispatchThrough<messenger_detail::Normalized<P>...>(event, args...);
    }

    static void MarkAsPermanent(const std::string& eventType);
    static void Cleanup();
    static void PrintEventTable();
    static bool HasEventListener(const std::string& eventType);

    // Used by the operations above.
    static void OnListenerRemoved(const std::string& eventType);
    static BroadcastException CreateBroadcastSignatureException(const std::string& eventType);

private:
    struct ChainBase {
        virtual ~ChainBase() = default;
        size_t Size() const { return count; }
        size_t count = 0;  // the handlers (a chain does not change once installed)
        const std::type_info* signature = nullptr;
        std::string signatureName;
    };
    template <class... A>
    struct Chain : ChainBase {
        std::vector<Callback<A...>> handlers;
    };
    // An entry's chain is never changed in place: a dispatch holds the chain as
    // it stood when it began, and changes install a new one.
    using ChainPtr = std::shared_ptr<const ChainBase>;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    struct State {
        State() : epoch(NextEpoch()) {}
        ~State();
        // Changes whenever an entry is made, changed or removed (handles look the name up again).
        uint64_t epoch;
        Engine* engine = nullptr;
        Ref<MessengerHelper_Vorn> messengerHelper;
        std::unordered_map<std::string, ChainPtr, NameHash, std::equal_to<>> table;
        // Chains replaced while a dispatch runs stay alive until the outermost one ends.
        int dispatching = 0;
        std::vector<ChainPtr> retired;
        std::vector<std::string> order;  // table order: names in the order their entries were made
        std::vector<std::string> permanentMessages_Vorn;
    };
    static State& S() {
        Engine* e = Engine::CurrentOrNull();
        if (cache_ && cache_->engine == e && cache_->messengerHelper) return *cache_;
        return SlowState();
    }
    static State& SlowState();
    static void Replace(State& s, ChainPtr& slot, ChainPtr next);
    // A handle finds its name's chain again (the table changed, or another engine).
    static void Refresh(State& s, const EventHandle& event);
    static void ClearRetired(State& s);
    static inline State* cache_ = nullptr;
    static void CleanupState(State& s);
    friend class MessengerHelper_Vorn;
    static void Erase(State& s, const std::string& eventType);
    static uint64_t NextEpoch();

    template <class... A>
    static void OnListenerAdding(State& s, const std::string& eventType);
    template <class... A>
    static void OnListenerRemoving(State& s, const std::string& eventType, ChainPtr& chain);

    template <class... A>
    static void Dispatch(std::string_view eventType, const A&... args);
    template <class... A>
    static void DispatchThrough(const EventHandle& event, const A&... args);
    template <class... A>
    static void DispatchChain(State& s, const ChainBase* chain, std::string_view eventType, const A&... args);
    // Runs every handler of `chain` (kept alive while they run); inlined into both dispatches.
    template <class... A>
    [[gnu::always_inline]] static inline void RunChain(State& s, const ChainBase& chain, const A&... args);

    template <class... A>
    static const std::type_info& SignatureOf() {
        return typeid(void (*)(A...));
    }
    // The same object within one binary; the name comparison covers a loaded module.
    template <class... A>
    static bool SameSignature(const ChainBase& c) {
        const std::type_info& t = SignatureOf<A...>();
        return c.signature == &t || *c.signature == t;
    }
};

// Keeps the bus's scene object across scene changes; cleans the bus when disabled.
class VORN_API MessengerHelper_Vorn : public Component {
protected:
    void Awake() override;
    void OnDisable() override;
};

// ---------------------------------------------------------------------------

template <class... A>
void Messenger_Vorn::OnListenerAdding(State& s, const std::string& eventType) {
    auto it = s.table.find(eventType);
    if (it == s.table.end()) {
        auto c = std::make_shared<Chain<A...>>();
        c->signature = &SignatureOf<A...>();
        c->signatureName = messenger_detail::SignatureName<A...>();
        s.table.emplace(eventType, std::move(c));
        s.order.push_back(eventType);
        s.epoch = NextEpoch();
        return;
    }
    const ChainBase& chain = *it->second;
    if (chain.Size() > 0 && !SameSignature<A...>(chain))
        throw ListenerException("Attempting to add listener with inconsistent signature for event type " + eventType +
                                ". Current listeners have type " + chain.signatureName +
                                " and listener being added has type " + messenger_detail::SignatureName<A...>());
}

template <class... A>
void Messenger_Vorn::AddListener(const std::string& eventType, Callback<A...> handler) {
    // An empty handler would fail at the first dispatch, far from the mistake.
    if (!handler) throw ListenerException("Attempting to add an empty listener for event type " + eventType);
    State& s = S();
    OnListenerAdding<A...>(s, eventType);
    ChainPtr& slot = s.table[eventType];
    auto next = std::make_shared<Chain<A...>>();
    next->signature = &SignatureOf<A...>();
    next->signatureName = messenger_detail::SignatureName<A...>();
    if (slot->Size() > 0) next->handlers = static_cast<const Chain<A...>&>(*slot).handlers;
    next->handlers.push_back(std::move(handler));
    next->count = next->handlers.size();
    Replace(s, slot, std::move(next));
}

template <class... A>
void Messenger_Vorn::OnListenerRemoving(State& s, const std::string& eventType, ChainPtr& chain) {
    if (chain->Size() == 0)
        throw ListenerException("Attempting to remove listener with for event type \"" + eventType +
                                "\" but current listener is null.");
    if (!SameSignature<A...>(*chain))
        throw ListenerException("Attempting to remove listener with inconsistent signature for event type " +
                                eventType + ". Current listeners have type " + chain->signatureName +
                                " and listener being removed has type " + messenger_detail::SignatureName<A...>());
}

template <class... A>
void Messenger_Vorn::RemoveListener(const std::string& eventType, const Callback<A...>& handler) {
    State& s = S();
    auto it = s.table.find(eventType);
    if (it == s.table.end()) return;
    OnListenerRemoving<A...>(s, eventType, it->second);
    const auto& current = static_cast<const Chain<A...>&>(*it->second).handlers;
    for (size_t i = current.size(); i-- > 0;) {
        if (!(current[i] == handler)) continue;
        auto next = std::make_shared<Chain<A...>>();
        next->signature = it->second->signature;
        next->signatureName = it->second->signatureName;
        next->handlers = current;
        next->handlers.erase(next->handlers.begin() + static_cast<std::ptrdiff_t>(i));
        next->count = next->handlers.size();
        Replace(s, it->second, std::move(next));
        break;
    }
    OnListenerRemoved(eventType);
}

template <class... A>
void Messenger_Vorn::Dispatch(std::string_view eventType, const A&... args) {
    State& s = S();
    auto it = s.table.find(eventType);
    if (it == s.table.end()) return;
    DispatchChain<A...>(s, it->second.get(), eventType, args...);
}

template <class... A>
void Messenger_Vorn::DispatchThrough(const EventHandle& event, const A&... args) {
    State& s = S();
    if (event.state_ != &s || event.epoch_ != s.epoch) Refresh(s, event);
    if (!event.chain_) return;
    const auto& chain = *static_cast<const ChainBase*>(event.chain_);
    const std::type_info* sig = &SignatureOf<A...>();
    if (event.checked_ != sig) {
        if (chain.Size() == 0 || !SameSignature<A...>(chain)) throw CreateBroadcastSignatureException(event.name_);
        event.checked_ = sig;
    }
    RunChain<A...>(s, chain, args...);
}

template <class... A>
void Messenger_Vorn::DispatchChain(State& s, const ChainBase* chain, std::string_view eventType, const A&... args) {
    // `chain` as it stood when the dispatch began: replaced chains are retired, not freed
    if (chain->Size() == 0 || !SameSignature<A...>(*chain))
        throw CreateBroadcastSignatureException(std::string(eventType));
    RunChain<A...>(s, *chain, args...);
}

template <class... A>
inline void Messenger_Vorn::RunChain(State& s, const ChainBase& chain, const A&... args) {
    struct Depth {
        State& s;
        explicit Depth(State& st) : s(st) { ++s.dispatching; }
        ~Depth() {
            if (--s.dispatching == 0 && !s.retired.empty()) ClearRetired(s);
        }
    } depth(s);
    for (const auto& h : static_cast<const Chain<A...>&>(chain).handlers) h(args...);
}

}  // namespace vorn
