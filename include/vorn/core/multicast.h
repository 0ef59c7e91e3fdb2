#pragma once
// Multicast callback list: handlers are called in the order they were added;
// a handler added or removed during a call takes effect from the next call.
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

template <class... Args>
class Multicast {
public:
    using Handler = std::function<void(Args...)>;

    int Add(Handler h) {
        int id = nextId_++;
        handlers_ = Copy();
        handlers_->push_back({id, std::move(h)});
        return id;
    }
    void Remove(int id) {
        auto next = Copy();
        for (auto it = next->begin(); it != next->end(); ++it)
            if (it->id == id) {
                next->erase(it);
                break;
            }
        handlers_ = std::move(next);
    }
    void Clear() { handlers_.reset(); }
    bool Empty() const { return !handlers_ || handlers_->empty(); }
    size_t Count() const { return handlers_ ? handlers_->size() : 0; }
    int operator+=(Handler h) { return Add(std::move(h)); }

    void Invoke(Args... args) const {
        auto snapshot = handlers_;  // the list as it stood when the call began
        if (!snapshot) return;
        for (auto& e : *snapshot) e.fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Entry {
        int id;
        Handler fn;
    };
    std::shared_ptr<std::vector<Entry>> Copy() const {
        return handlers_ ? std::make_shared<std::vector<Entry>>(*handlers_) : std::make_shared<std::vector<Entry>>();
    }
    std::shared_ptr<std::vector<Entry>> handlers_;
    int nextId_ = 1;
};

}  // namespace vorn
