/*
 * Keeps key state per engine: QueueKey only stores events, and a hook in the pointer phase turns
 * them into the held, down and up sets that the getters read.
 */
#include "vorn/ui/input.h"

#include <set>
#include <utility>
#include <vector>

#include "vorn/core/engine.h"

namespace vorn {
namespace {

struct KeyState {
    std::vector<std::pair<KeyCode, bool>> queued;
    std::set<KeyCode> held, down, up;
    int hook = 0;
};

KeyState& Keys() {
    Engine& e = Engine::Current();
    KeyState& k = e.State<KeyState>();
    // The hook is added on first use, and its nonzero id prevents a second one.
    if (!k.hook) {
        Engine* engine = &e;
        // The pointer phase opens each frame's input: last frame's presses end, queued ones begin.
        k.hook = e.pointerPhase.Add([engine] {
            KeyState& s = engine->State<KeyState>();
            s.down.clear();
            s.up.clear();
            for (auto& [key, isDown] : s.queued) {
                if (isDown) {
                    // Repeated downs of a held key are no new press. A down and up queued together
                    // set both down and up but leave held empty.
                    if (s.held.insert(key).second) s.down.insert(key);
                } else if (s.held.erase(key)) {
                    s.up.insert(key);
                }
            }
            s.queued.clear();
        });
    }
    return k;
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) { return Keys().down.count(key) != 0; }
bool Input::GetKey(KeyCode key) { return Keys().held.count(key) != 0; }
bool Input::GetKeyUp(KeyCode key) { return Keys().up.count(key) != 0; }
void Input::QueueKey(KeyCode key, bool down) { Keys().queued.emplace_back(key, down); }

}  // namespace vorn
