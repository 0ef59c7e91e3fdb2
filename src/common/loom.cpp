// The main-app dispatcher's operations: the template's code, instantiated once, in the shell.
#include "vorn/common/loom.h"

namespace vorn {

// The Base:: qualifier is essential in these forwarders: an unqualified call would pick the method
// of the same name in this class and recurse without end.
void Loom::Initialize() { Base::Initialize(); }
void Loom::QueueOnMainThread(std::function<void()> action) { Base::QueueOnMainThread(std::move(action)); }
// The delay goes through unchanged; this layer neither checks nor converts it.
void Loom::QueueOnMainThread(std::function<void()> action, float delay) {
    Base::QueueOnMainThread(std::move(action), delay);
}
// Hands on the pointer from Base as it is, without taking ownership.
std::thread* Loom::RunAsync(std::function<void()> action) { return Base::RunAsync(std::move(action)); }
Loom* Loom::Instance() { return Base::Instance(); }
bool Loom::Initialized() { return Base::Initialized(); }
int32_t Loom::MaxThreads() { return Base::MaxThreads(); }
void Loom::SetMaxThreads(int32_t n) { Base::SetMaxThreads(n); }
int32_t Loom::NumThreads() { return Base::NumThreads(); }

}  // namespace vorn
