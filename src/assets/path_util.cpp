#include "vorn/assets/path_util.h"

#include "vorn/core/engine.h"

namespace vorn {

namespace {
struct Roots {
    bool ready = false;
    std::string streaming, persistent, cache, persistentFolder, cacheFolder, packaged;
};

// "/data/app//" becomes "/data/app", while a lone "/" is kept.
std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

const Roots& Get() {
    Engine& e = Engine::Current();
    Roots& r = e.State<Roots>();
    if (!r.ready) {
        const AppInfo& a = e.app();
        r.packaged = StripSlash(a.streamingAssetsPath);
        r.persistentFolder = StripSlash(a.persistentDataPath);
        r.cacheFolder = StripSlash(a.temporaryCachePath);
        r.streaming = r.packaged + "/";
        r.persistent = "file://" + r.persistentFolder + "/";
        r.cache = "file://" + r.cacheFolder + "/";
        r.ready = true;
    }
    return r;
}
}  // namespace

const std::string& PathUtil::streamingAssetPath() { return Get().streaming; }
const std::string& PathUtil::persistentDataPath() { return Get().persistent; }
const std::string& PathUtil::temporaryCachePath() { return Get().cache; }
const std::string& PathUtil::persistentFolder() { return Get().persistentFolder; }
const std::string& PathUtil::temporaryCacheFolder() { return Get().cacheFolder; }
const std::string& PathUtil::packagedFolder() { return Get().packaged; }

}  // namespace vorn
