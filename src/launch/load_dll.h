#pragma once
// The code loader: loads the game code module when its object becomes active.
// (First form: it only logs; the host registers the game's scenes itself.)
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace vorn {

class LoadDll : public Component {
public:
    void OnEnable() override {
        ++activations;
        Log::Info("[LoadDll] no game code module to load");
    }
    int activations = 0;
};

}  // namespace vorn
