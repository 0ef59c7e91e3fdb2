#pragma once
// The code loader: on its first frame after its object is activated it loads
// the ABI descriptions and then the game code module from the persistent
// folder's "bytes/", checking the module's signature first.
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API LoadDll : public Component {
public:
    // Loads the metadata, then the module. False (logged as an error) when a
    // file is missing or unreadable, or the module may not or cannot load.
    bool StartGame();
    // Loads every ABI description in order; false at the first file that cannot be read.
    static bool LoadMetadataForAOTAssemblies();

    int activations = 0;
    bool loaded = false;

protected:
    void OnEnable() override { ++activations; }
    void Start() override { StartGame(); }
};

}  // namespace vorn
