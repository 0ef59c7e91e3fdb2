#pragma once
// Waitable base of the queue's downloads: an error flag and a release operation.
#include "vorn/core/export.h"
#include "vorn/core/task.h"

namespace vorn {

class VORN_API BaseDownloader : public Waitable {
public:
    bool isError() const { return _isError; }
    // Releases what the download holds; nothing in the base.
    virtual void Dispose() {}

protected:
    bool _isError = false;
};

}  // namespace vorn
