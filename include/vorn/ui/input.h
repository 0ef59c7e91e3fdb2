#pragma once
// Key input of the current engine: keys pressed since the previous frame
// read as down for one frame (from the pointer phase to the end of the frame).
// Hosts queue key presses; the window sends Escape as the back key.
#include "vorn/core/export.h"

namespace vorn {

enum class KeyCode { None = 0, Backspace = 8, Return = 13, Escape = 27, Space = 32 };

class VORN_API Input {
public:
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // Queued for the next frame.
    static void QueueKey(KeyCode key, bool down);
};

}  // namespace vorn
