#pragma once
// Base of everything the engine can destroy, and the weak handle that reads
// empty once its target is destroyed.
#include <memory>

#include "vorn/core/export.h"

namespace vorn {

namespace detail {
struct ObjectToken {
    bool alive = true;
};
}  // namespace detail

class VORN_API Object {
public:
    Object() : token_(std::make_shared<detail::ObjectToken>()) {}
    virtual ~Object() { token_->alive = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False once the engine has destroyed the object (the memory may still be
    // held until the end of the frame; nothing should use it then).
    bool IsAlive() const { return token_->alive; }
    const std::shared_ptr<detail::ObjectToken>& Token() const { return token_; }

protected:
    friend class EngineCore;  // DestroyImmediate marks plain assets (textures, sprites, clips) destroyed
    void MarkDestroyed() { token_->alive = false; }

private:
    std::shared_ptr<detail::ObjectToken> token_;
};

// Weak handle to an engine object: reads as null after destruction.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) token_ = p->Token();
    }
    template <class U>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        token_.reset();
        ptr_ = nullptr;
    }

private:
    std::shared_ptr<detail::ObjectToken> token_;
    T* ptr_ = nullptr;
};

}  // namespace vorn
