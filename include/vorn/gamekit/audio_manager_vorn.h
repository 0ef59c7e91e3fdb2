#pragma once
// The single audio component: one-shot sound effects on short-lived children,
// any number of music clips by id (and by path), and the looping background
// music on the manager's own object. Clips come from callers or are loaded by
// path from the built-in resources or from the content folders.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/audio/audio_clip.h"
#include "vorn/audio/audio_source.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

// Where clips named by path are loaded from.
enum class LoadPath_Vorn : int32_t {
    Resources = 0,        // the built-in resource store
    StreamingAssets = 1,  // a file of the content folders, the persistent copy first
};

class VORN_API AudioManager_Vorn : public Component, public Singleton<AudioManager_Vorn> {
public:
    static AudioManager_Vorn* Instance_Vorn() { return Instance(); }

    LoadPath_Vorn loadPath_Vorn = LoadPath_Vorn::Resources;
    std::string searchPath_Vorn;  // put before clip paths when a call asks for it

    AudioSource* BgmAudioSource_Vorn() const { return m_musicAS_Vorn.get(); }
    // Global listener volume (0..1, scales all sound) and the background source's volume.
    float volume_Vorn() const;
    void set_volume_Vorn(float v);
    float bgMusicVolume() const;
    void set_bgMusicVolume(float v);

    // ---- sound effects --------------------------------------------------------
    void PlaySoundEffect_Vorn(const std::string& resourcePath_Vorn, float volume = 1, float delay = 0,
                              bool useSearchPath_Vorn = true);
    void PlaySoundEffect(AudioClip* clip_Vorn, float volume = 1, float delay = 0);
    // Destroys the first non-looping effect whose object name contains the path.
    void StopSoundEffect(const std::string& resourcePath_Vorn);

    // ---- music ----------------------------------------------------------------
    // The id of the new (or already running) music; none when nothing plays
    // yet (a clip loaded from the content folders starts frames later).
    std::optional<std::string> PlayMusic(const std::string& resourcePath_Vorn, float volume = 1, bool isLoop = true,
                                         bool dontDestroy = false, bool useSearchPath_Vorn = true);
    std::optional<std::string> PlayMusic(AudioClip* clip_Vorn, float volume = 1, bool isLoop_Vorn = true,
                                         bool dontDestroy_Vorn = false);
    void StopMusicByGUID(const std::string& guid_Vorn);
    void StopMusicByPath(const std::string& path_Vorn);
    AudioSource* GetMusicByGUID(const std::string& guid) const;
    AudioSource* GetMusicByPath(const std::string& path) const;

    // ---- background music -------------------------------------------------------
    void PlayBgMusic(const std::string& resourcePath, bool isContinue = true, bool useSearchPath_Vorn = true);
    void PlayBgMusic(AudioClip* clip_Vorn, bool isContinue = true);
    void StopBgMusic();

    // Stops and removes every music and sound effect; the background music too when asked.
    void StopAll(bool stopBgMusic = false);

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    // Insertion-ordered key → source table ("the first entry" matters).
    struct SourceTable {
        std::vector<std::pair<std::string, Ref<AudioSource>>> items;
        const Ref<AudioSource>* Find(const std::string& key) const;
        void Set(const std::string& key, AudioSource* src);
        void Remove(const std::string& key);
        // Removes the first entry whose source is `src`.
        void RemoveFirstOf(AudioSource* src);
        const std::string* FirstKeyOf(AudioSource* src) const;
    };
    using ClipCallback = std::function<void(std::shared_ptr<AudioClip>)>;

    std::string Prefix(bool useSearchPath) const { return useSearchPath ? searchPath_Vorn : std::string(); }
    // Resources form: the clip at prefix + path, or null.
    std::shared_ptr<AudioClip> LoadResourceClip(const std::string& fullPath) const;
    // Content-folder form: requests the file and calls `then` only with a decoded clip.
    Task LoadStreamingClip(std::string fullPath, std::string name, ClipCallback then);
    void PlayEffect(AudioClip* clip, std::shared_ptr<AudioClip> keep, float volume, float delay);
    Task DelayedEffect(Ref<AudioSource> source, Ref<GameObject> object, double delay);
    std::optional<std::string> StartMusic(AudioClip* clip, std::shared_ptr<AudioClip> keep, float volume, bool isLoop,
                                          bool dontDestroy);
    // A live recorded source for the path: replays it when stopped; true when there was one.
    bool ResumeByPath(const std::string& path, bool isLoop, std::optional<std::string>* id);
    void StartBg(AudioClip* clip, std::shared_ptr<AudioClip> keep, bool isContinue);

    bool primary_ = false;
    Ref<AudioSource> m_musicAS_Vorn;
    SourceTable m_musicAudio_Vorn;      // id (without "Music_") → source
    SourceTable m_musicPathAudio_Vorn;  // path → source
    std::vector<std::string> m_removeGuids_Vorn;
};

}  // namespace vorn
