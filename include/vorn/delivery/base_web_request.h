#pragma once
// Waitable base of the streaming download: an error flag and a progress callback.
#include <functional>

#include "vorn/core/export.h"
#include "vorn/core/task.h"

namespace vorn {

class VORN_API BaseWebRequest : public Waitable {
public:
    bool IsError() const { return _isError; }
    // Called once per frame while waited on, with the fraction done.
    std::function<void(float)> OnProgress;
    virtual void Dispose() {}

protected:
    bool _isError = false;
};

}  // namespace vorn
