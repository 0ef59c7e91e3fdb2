#pragma once
// Relative content paths from outside (bundle URLs, asset paths, manifest
// entries) must stay inside their folder.
#include "vorn/core/fs.h"  // IsSafeRelativePath
