// The framework dispatcher's operations: the template's code, instantiated once, in the shell.
#include "vorn/common/other_thread.h"

namespace vorn {

// As these methods share their names with those in Base, each call must keep its Base:: qualifier,
// or it would call itself forever.
void OtherThread::Initialize() { Base::Initialize(); }
void OtherThread::QueueOnMainThread(std::function<void()> action) { Base::QueueOnMainThread(std::move(action)); }
// Both overloads move the action on, so a captured state is not copied again here.
void OtherThread::QueueOnMainThread(std::function<void()> action, float delay) {
    Base::QueueOnMainThread(std::move(action), delay);
}
// The result is whatever Base returns; nothing here joins, stores or deletes the thread.
std::thread* OtherThread::RunAsync(std::function<void()> action) { return Base::RunAsync(std::move(action)); }
OtherThread* OtherThread::Instance() { return Base::Instance(); }
bool OtherThread::Initialized() { return Base::Initialized(); }
int32_t OtherThread::MaxThreads() { return Base::MaxThreads(); }
void OtherThread::SetMaxThreads(int32_t n) { Base::SetMaxThreads(n); }
int32_t OtherThread::NumThreads() { return Base::NumThreads(); }

}  // namespace vorn
