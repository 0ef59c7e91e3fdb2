// A host of one's own on the shell library: an engine on the virtual clock
// that loads the module given on the command line and builds its main page.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "vorn/vorn.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: outside-host MODULE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vorn::Engine engine;
    std::string error;
    if (!vorn::CodeLoader::LoadModule(engine, bytes, "GameLogic", &error)) {
        std::fprintf(stderr, "outside-host: %s\n", error.c_str());
        return 1;
    }
    if (!vorn::ComponentRegistry::Find("OutsideMainPage")) {
        std::fprintf(stderr, "outside-host: the module's component type is not in the shell's registry\n");
        return 1;
    }
    engine.LoadScene("MainApp_MainPage");
    engine.RunFrames(2);
    std::printf("outside-host: %zu objects after the main page\n", engine.ObjectCount());
    return engine.Find("OutsideMainPage") ? 0 : 1;
}
