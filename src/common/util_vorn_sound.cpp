// The sound helpers of Util_Vorn: clips out of the sound bundles through a cache.
#include <random>

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/audio_manager_vorn.h"

namespace vorn {

namespace {

// Sound cache and settings of one engine; the generator here is separate from the one behind
// Util_Vorn's number helpers.
struct SoundState {
    std::map<std::string, Ref<AudioClip>> audioTab;
    std::string soundBundleUrl = "mainapp/mainapp_comm.bndl";
    std::vector<std::string> randomVO = {
        "Amazing",  "Beautiful",    "Cool",  "Delicious", "Fabulous",          "Fantastic", "Good job", "Good",
        "Gorgeous", "Great choice", "Great", "I like it", "It\u2019s so cute", "Lovely",    "Nice",     "Oh yeah",
        "Perfect",  "Pretty",       "Sweet", "Uh-huh",    "Well done",         "Wonderful", "Yeah",     "Yo Ho",
        "Yummy"};
    std::mt19937 rng{std::random_device{}()};
};

SoundState& State() { return Engine::Current().State<SoundState>(); }

const char* const kBgmBundle = "mainapp/mainapp_bgm.bndl";

// Level 3 gives "level3/mainapp_level3_sound.bndl". Level 0 reads the changeable common URL at the
// time of the call.
std::string LevelBundle(int level) {
    if (level == 0) return Util_Vorn::soundBundleUrl_Vorn();
    std::string n = std::to_string(level);
    return "level" + n + "/mainapp_level" + n + "_sound.bndl";
}

// Finds the clip in the cache, or loads its bundle and takes it from there;
// `play` runs with the clip. A missing bundle ends the request silently.
void WithClip(const std::string& bundleUrl, const std::string& name, const char* missing,
              std::function<void(AudioClip*)> play) {
    std::string key = bundleUrl + name;
    auto& tab = State().audioTab;
    auto it = tab.find(key);
    // An entry can outlive its clip, so the Ref is tested as well as the key; an empty one counts
    // as not cached.
    if (it != tab.end() && it->second) {
        play(it->second.get());
        return;
    }
    // The request may finish after the caller has returned, so strings and `play` are held by
    // value. `missing` is kept as a bare pointer and must be a literal or something that lives
    // equally long.
    AssetBundleManager_Vorn::Instance()->LoadAsset(
        bundleUrl, [key, bundleUrl, name, missing, play = std::move(play)](AssetBundle* bundle) {
            if (!bundle) return;
            // The table is looked up again, because it may have changed while the bundle was
            // loading.
            auto& tab = State().audioTab;
            auto it = tab.find(key);
            if (it != tab.end() && it->second) {  // an earlier request for the clip finished first
                play(it->second.get());
                return;
            }
            AudioClip* clip = bundle->LoadAsset<AudioClip>(name);
            if (!clip) {
                Log::Warning(std::string(missing) + bundleUrl + "   " + name);
                return;
            }
            // Also fills an entry whose Ref had gone empty, so the next request is served from the
            // cache.
            tab[key] = Ref<AudioClip>(clip);
            play(clip);
        });
}

}  // namespace

// These three return references into the engine's state, so changes by a caller take effect: a new
// common bundle URL applies to level 0 and to both random players from the next call on.
std::map<std::string, Ref<AudioClip>>& Util_Vorn::audioTab_Vorn() { return State().audioTab; }
std::string& Util_Vorn::soundBundleUrl_Vorn() { return State().soundBundleUrl; }
std::vector<std::string>& Util_Vorn::randomVO_Vorn() { return State().randomVO; }

// A cached clip is played within this call; otherwise it plays when the bundle arrives, and
// `delay` is handed over only then.
void Util_Vorn::PlaySound(const std::string& bundleUrl, const std::string& soundName, float volume, float delay) {
    WithClip(bundleUrl, soundName, "音效不存在",
             [volume, delay](AudioClip* clip) { AudioManager_Vorn::Instance()->PlaySoundEffect(clip, volume, delay); });
}

void Util_Vorn::PlaySoundName(const std::string& soundName, int level, float volume, float delay) {
    PlaySound(LevelBundle(level), soundName, volume, delay);
}

void Util_Vorn::PlayMusic(const std::string& soundName, std::function<void(const std::string&)> action, int level,
                          float volume, bool isLoop) {
    WithClip(LevelBundle(level), soundName, "音效不存在", [action = std::move(action), volume](AudioClip* clip) {
        std::optional<std::string> id = AudioManager_Vorn::Instance()->PlayMusic(clip, volume, true, false);
        // `action` runs only if the manager returned an id, so it may never be called. With a
        // cached clip it runs before PlayMusic returns.
        if (action && id) action(*id);
    });
}

void Util_Vorn::PlayRandomVO() {
    auto& s = State();
    // An empty list must stop here, since size() - 1 would wrap to a huge index.
    if (s.randomVO.empty()) return;
    std::uniform_int_distribution<size_t> pick(0, s.randomVO.size() - 1);
    PlaySound(s.soundBundleUrl, s.randomVO[pick(s.rng)], 1, 0);
}

void Util_Vorn::PlayRandomLoading() {
    auto& s = State();
    // Both ends are included, so the clip is "loading_1", "loading_2" or "loading_3".
    std::uniform_int_distribution<int> pick(1, 3);
    PlaySound(s.soundBundleUrl, "loading_" + std::to_string(pick(s.rng)), 1, 0);
}

void Util_Vorn::PlayBGM(const std::string& name) {
    WithClip(kBgmBundle, name, "BGM不存在",
             [](AudioClip* clip) { AudioManager_Vorn::Instance()->PlayBgMusic(clip, true); });
}

}  // namespace vorn
