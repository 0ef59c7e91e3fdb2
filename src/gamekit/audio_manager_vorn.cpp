/*
 * Plays sound effects, music tracks and one background track through audio sources. Effects and
 * music each get a child object of their own, while the background track uses a source on the
 * manager's object. Clips come either straight from resources or from a task that fetches and
 * decodes a file and then calls back. Music is recorded in two tables, by GUID and by path, which
 * refer to the same sources and must be changed together. FixedUpdate removes music that has
 * ended; effects are destroyed after their clip's length.
 */
#include "vorn/gamekit/audio_manager_vorn.h"

#include "platform/io/digest.h"
#include "vorn/assets/path_util.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/resources.h"
#include "vorn/io/web_request.h"

namespace vorn {

namespace {

// Walks the tree depth first, a parent's sources before those of its children. With activeOnly, an
// inactive object cuts off its whole subtree.
void CollectSources(Transform* t, bool activeOnly, std::vector<AudioSource*>& out) {
    GameObject* go = t->gameObject();
    if (activeOnly && !go->activeInHierarchy()) return;
    for (AudioSource* s : go->GetComponents<AudioSource>()) out.push_back(s);
    for (Transform* c : t->children()) CollectSources(c, activeOnly, out);
}

}  // namespace

// ---- source table ---------------------------------------------------------------

const Ref<AudioSource>* AudioManager_Vorn::SourceTable::Find(const std::string& key) const {
    // A linear search in insertion order. The returned pointer leads into items, so it must not be
    // used after a Set or Remove on the same table.
    for (auto& kv : items)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

void AudioManager_Vorn::SourceTable::Set(const std::string& key, AudioSource* src) {
    // An existing key keeps its place and only gets the new source, so keys stay unique.
    for (auto& kv : items)
        if (kv.first == key) {
            kv.second = Ref<AudioSource>(src);
            return;
        }
    items.emplace_back(key, Ref<AudioSource>(src));
}

void AudioManager_Vorn::SourceTable::Remove(const std::string& key) {
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->first == key) {
            items.erase(it);
            return;
        }
}

void AudioManager_Vorn::SourceTable::RemoveFirstOf(AudioSource* src) {
    // Searches by source instead of key, which lets a stop through one table clear the matching
    // record in the other.
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->second.get() == src) {
            items.erase(it);
            return;
        }
}

const std::string* AudioManager_Vorn::SourceTable::FirstKeyOf(AudioSource* src) const {
    for (auto& kv : items)
        if (kv.second.get() == src) return &kv.first;
    return nullptr;
}

// ---- creation and volumes ---------------------------------------------------------

void AudioManager_Vorn::Awake() {
    // An instance that fails the claim leaves primary_ unset and m_musicAS_Vorn unassigned, so
    // FixedUpdate and the background music calls do nothing on it.
    if (!ClaimSingleton(this, "[AudioManager]")) return;
    primary_ = true;
    AudioSource* bg = gameObject()->GetComponent<AudioSource>();
    if (!bg) {
        // Only a source added here is set to loop and not to start by itself; one already on the
        // object keeps its own settings.
        bg = gameObject()->AddComponent<AudioSource>();
        bg->set_loop(true);
        bg->set_playOnAwake(false);
    }
    m_musicAS_Vorn = Ref<AudioSource>(bg);
}

// This is the listener's volume and so affects all sound, whereas bgMusicVolume touches the
// background source alone.
float AudioManager_Vorn::volume_Vorn() const { return AudioListener::volume(); }
void AudioManager_Vorn::set_volume_Vorn(float v) { AudioListener::set_volume(v); }
float AudioManager_Vorn::bgMusicVolume() const { return m_musicAS_Vorn ? m_musicAS_Vorn->volume() : 0.0f; }
void AudioManager_Vorn::set_bgMusicVolume(float v) {
    if (m_musicAS_Vorn) m_musicAS_Vorn->set_volume(v);
}

// ---- loading by path ----------------------------------------------------------------

std::shared_ptr<AudioClip> AudioManager_Vorn::LoadResourceClip(const std::string& fullPath) const {
    return Resources::LoadShared<AudioClip>(fullPath);
}

// The strings are taken by value because the coroutine goes on after the caller's arguments are
// gone. Every failure ends the task with a warning and without calling then, so callers get no
// callback for a clip that did not load.
Task AudioManager_Vorn::LoadStreamingClip(std::string fullPath, std::string name, ClipCallback then) {
    if (!IsSafeRelativePath(fullPath)) {
        Log::Warning("Sound not found: " + fullPath);
        co_return;
    }
    // A file in the persistent folder wins over the one of the same path in the streaming assets.
    std::string url = fs::Exists(PathUtil::persistentFolder() + "/" + fullPath)
                          ? PathUtil::persistentDataPath() + fullPath
                          : PathUtil::streamingAssetPath() + fullPath;
    auto request = WebRequest::Get(url);
    request->Send(&engine());
    co_await request;
    std::string error = request->error();
    // A request can fail without an error text; the name of its result then serves as the message,
    // so the failure is not taken for success.
    if (error.empty() && request->result() != RequestResult::Success) error = RequestResultName(request->result());
    if (!error.empty()) {
        Log::Warning("Sound not found: " + error);
        request->Dispose();
        co_return;
    }
    std::string decodeError;
    std::shared_ptr<AudioClip> clip = AudioClip::FromBytes(std::move(name), request->data(), &decodeError);
    // Disposed only after decoding, since FromBytes reads the request's own data.
    request->Dispose();
    if (!clip) {
        Log::Warning("Sound not decoded: " + url + " (" + decodeError + ")");
        co_return;
    }
    then(std::move(clip));
}

// ---- sound effects --------------------------------------------------------------------

void AudioManager_Vorn::PlaySoundEffect_Vorn(const std::string& path, float volume, float delay, bool useSearchPath) {
    std::string full = Prefix(useSearchPath) + path;
    if (loadPath_Vorn == LoadPath_Vorn::Resources) {
        std::shared_ptr<AudioClip> clip = LoadResourceClip(full);
        if (!clip) {
            Log::Warning("Sound not found: " + path);
            return;
        }
        // PlayEffect names the new object after the clip, and StopSoundEffect finds effects by
        // looking for the path in object names.
        clip->name = path;
        PlayEffect(clip.get(), clip, volume, delay);
        return;
    }
    // The manager may be destroyed while the clip loads, so the callback holds a Ref and tests it
    // before use.
    Ref<AudioManager_Vorn> self(this);
    StartTask(LoadStreamingClip(full, path, [self, path, volume, delay](std::shared_ptr<AudioClip> clip) {
        if (!self) return;
        clip->name = path;
        self->PlayEffect(clip.get(), clip, volume, delay);
    }));
}

void AudioManager_Vorn::PlaySoundEffect(AudioClip* clip, float volume, float delay) {
    PlayEffect(clip, nullptr, volume, delay);
}

// Common end of the effect calls. keep carries shared ownership of a clip loaded here and is null
// when the caller supplied a bare clip, which then has to outlive the playback by the caller's
// care.
void AudioManager_Vorn::PlayEffect(AudioClip* clip, std::shared_ptr<AudioClip> keep, float volume, float delay) {
    if (!clip || !clip->IsAlive()) return;
    GameObject* go = engine().CreateObject(clip->name, transform());
    go->transform()->SetPosition({0, 0, 0});
    AudioSource* src = go->AddComponent<AudioSource>();
    src->set_loop(false);
    src->set_volume(volume);
    if (keep)
        src->set_clip(std::move(keep));
    else
        src->set_clip(clip);
    if (delay <= 0) {
        src->Play();
        // The object is scheduled for removal once the clip has run its length.
        engine().Destroy(go, clip->length);
        return;
    }
    StartTask(DelayedEffect(Ref<AudioSource>(src), Ref<GameObject>(go), delay));
}

// With a delay of 0.5 and a clip of 2 seconds, the sound starts after half a second and its object
// goes after about 2.5. StopSoundEffect or StopAll may destroy the object during either wait, so
// both Refs are tested again afterwards.
Task AudioManager_Vorn::DelayedEffect(Ref<AudioSource> source, Ref<GameObject> object, double delay) {
    co_await WaitSeconds{delay};
    double length = 0;
    if (source) {
        source->Play();
        if (AudioClip* c = source->clip()) length = c->length;
    }
    co_await WaitSeconds{length};
    if (object) engine().Destroy(object.get());
}

void AudioManager_Vorn::StopSoundEffect(const std::string& path) {
    std::vector<AudioSource*> sources;
    for (Transform* c : transform()->children()) CollectSources(c, true, sources);
    for (AudioSource* s : sources) {
        GameObject* go = s->gameObject();
        // Looping sources are passed over, and the name is matched as a substring: "hit" also
        // finds an effect named "hit_big". Only the first match is destroyed, so several running
        // copies need several calls.
        if (go == gameObject() || s->loop() || go->name().find(path) == std::string::npos) continue;
        engine().Destroy(go);
        return;
    }
}

// ---- music ---------------------------------------------------------------------------

std::optional<std::string> AudioManager_Vorn::PlayMusic(AudioClip* clip, float volume, bool isLoop, bool dontDestroy) {
    return StartMusic(clip, nullptr, volume, isLoop, dontDestroy);
}

// Creates the source and records it by GUID only; callers that know a path add the second record
// themselves. A missing or dead clip gives nullopt and leaves no object behind.
std::optional<std::string> AudioManager_Vorn::StartMusic(AudioClip* clip, std::shared_ptr<AudioClip> keep, float volume,
                                                         bool isLoop, bool dontDestroy) {
    if (!clip || !clip->IsAlive()) return std::nullopt;
    std::string id = NewGuid();
    GameObject* go = engine().CreateObject("Music_" + id, transform());
    if (dontDestroy) engine().DontDestroyOnLoad(go);
    go->transform()->SetPosition({0, 0, 0});
    AudioSource* src = go->AddComponent<AudioSource>();
    src->set_loop(isLoop);
    src->set_volume(volume);
    if (keep)
        src->set_clip(std::move(keep));
    else
        src->set_clip(clip);
    src->Play();
    m_musicAudio_Vorn.Set(id, src);
    return id;
}

// Returns true when the path already has a live source, so the caller must not start another. id
// may be null, and it receives nullopt when the source has no GUID record.
bool AudioManager_Vorn::ResumeByPath(const std::string& path, bool isLoop, std::optional<std::string>* id) {
    const Ref<AudioSource>* rec = m_musicPathAudio_Vorn.Find(path);
    if (!rec || !*rec) return false;
    AudioSource* src = rec->get();
    // Music that is already playing is left untouched, so the new loop setting applies only to a
    // source that has to be started again.
    if (!src->isPlaying()) {
        src->set_loop(isLoop);
        src->Play();
    }
    const std::string* key = m_musicAudio_Vorn.FirstKeyOf(src);
    if (id) *id = key ? std::optional<std::string>(*key) : std::nullopt;
    return true;
}

std::optional<std::string> AudioManager_Vorn::PlayMusic(const std::string& path, float volume, bool isLoop,
                                                        bool dontDestroy, bool useSearchPath) {
    if (path.empty()) {
        Log::Warning("PlayMusic got Null or empty resourcePath");
        return std::nullopt;
    }
    std::optional<std::string> id;
    if (ResumeByPath(path, isLoop, &id)) return id;
    std::string full = Prefix(useSearchPath) + path;
    if (loadPath_Vorn == LoadPath_Vorn::StreamingAssets) {
        Ref<AudioManager_Vorn> self(this);
        StartTask(
            LoadStreamingClip(full, path, [self, path, volume, isLoop, dontDestroy](std::shared_ptr<AudioClip> clip) {
                if (!self) return;
                // A second request for the path that arrives after the first joins it.
                if (self->ResumeByPath(path, isLoop, nullptr)) return;
                // The raw pointer is taken first because the order in which arguments are
                // evaluated is not fixed: clip.get() beside std::move(clip) could yield null.
                AudioClip* raw = clip.get();
                if (auto newId = self->StartMusic(raw, std::move(clip), volume, isLoop, dontDestroy))
                    self->m_musicPathAudio_Vorn.Set(path, self->m_musicAudio_Vorn.Find(*newId)->get());
            }));
        // Here nullopt means that the music is still loading, not that it failed. The GUID is not
        // handed back later, but GetMusicByPath finds the source once it has started.
        return std::nullopt;
    }
    std::shared_ptr<AudioClip> clip = LoadResourceClip(full);
    if (!clip) return std::nullopt;
    id = StartMusic(clip.get(), clip, volume, isLoop, dontDestroy);
    // Find cannot return null at this point, because StartMusic has just recorded this GUID.
    if (id) m_musicPathAudio_Vorn.Set(path, m_musicAudio_Vorn.Find(*id)->get());
    return id;
}

void AudioManager_Vorn::StopMusicByGUID(const std::string& guid) {
    const Ref<AudioSource>* rec = m_musicAudio_Vorn.Find(guid);
    if (!rec) return;
    if (AudioSource* src = rec->get()) {
        src->Stop();
        // Otherwise a PlayMusic for the same path could still find this source before its
        // destruction takes effect, and resume it.
        m_musicPathAudio_Vorn.RemoveFirstOf(src);
        engine().Destroy(src->gameObject());
    }
    // Done even when the source is already gone, so a dead record does not linger. It comes last
    // because rec points into this table.
    m_musicAudio_Vorn.Remove(guid);
}

void AudioManager_Vorn::StopMusicByPath(const std::string& path) {
    const Ref<AudioSource>* rec = m_musicPathAudio_Vorn.Find(path);
    if (!rec) return;
    if (AudioSource* src = rec->get()) {
        src->Stop();
        // The mirror of StopMusicByGUID: the GUID record is found through the source, since only
        // the path is known.
        m_musicAudio_Vorn.RemoveFirstOf(src);
        engine().Destroy(src->gameObject());
    }
    m_musicPathAudio_Vorn.Remove(path);
}

AudioSource* AudioManager_Vorn::GetMusicByGUID(const std::string& guid) const {
    const Ref<AudioSource>* rec = m_musicAudio_Vorn.Find(guid);
    // Null covers both an unknown GUID and a source that no longer exists.
    return rec ? rec->get() : nullptr;
}

AudioSource* AudioManager_Vorn::GetMusicByPath(const std::string& path) const {
    const Ref<AudioSource>* rec = m_musicPathAudio_Vorn.Find(path);
    return rec ? rec->get() : nullptr;
}

void AudioManager_Vorn::FixedUpdate() {
    if (!primary_ || m_musicAudio_Vorn.items.empty()) return;
    // The ended ids are copied out first, because StopMusicByGUID erases from the table that the
    // loop walks through.
    m_removeGuids_Vorn.clear();
    for (auto& [id, src] : m_musicAudio_Vorn.items)
        if (!src || (!src->loop() && !src->isPlaying())) m_removeGuids_Vorn.push_back(id);
    for (const std::string& id : m_removeGuids_Vorn) StopMusicByGUID(id);
    m_removeGuids_Vorn.clear();
}

// ---- background music -------------------------------------------------------------------

void AudioManager_Vorn::PlayBgMusic(AudioClip* clip, bool isContinue) { StartBg(clip, nullptr, isContinue); }

void AudioManager_Vorn::StartBg(AudioClip* clip, std::shared_ptr<AudioClip> keep, bool isContinue) {
    if (!clip || !clip->IsAlive() || !m_musicAS_Vorn) return;
    AudioSource* bg = m_musicAS_Vorn.get();
    // With isContinue, a request for the clip already playing lets it run on instead of starting
    // it over. Clips are compared by address, not by name.
    if (isContinue && bg->isPlaying() && bg->clip() == clip) return;
    if (keep)
        bg->set_clip(std::move(keep));
    else
        bg->set_clip(clip);
    bg->Play();
}

void AudioManager_Vorn::PlayBgMusic(const std::string& path, bool isContinue, bool useSearchPath) {
    std::string full = Prefix(useSearchPath) + path;
    if (loadPath_Vorn == LoadPath_Vorn::Resources) {
        std::shared_ptr<AudioClip> clip = LoadResourceClip(full);
        if (clip) StartBg(clip.get(), clip, isContinue);
        return;
    }
    Ref<AudioManager_Vorn> self(this);
    StartTask(LoadStreamingClip(full, path, [self, isContinue](std::shared_ptr<AudioClip> clip) {
        if (!self) return;
        // Taken before the move for the same reason as in PlayMusic.
        AudioClip* raw = clip.get();
        self->StartBg(raw, std::move(clip), isContinue);
    }));
}

void AudioManager_Vorn::StopBgMusic() {
    if (m_musicAS_Vorn) m_musicAS_Vorn->Stop();
}

void AudioManager_Vorn::StopAll(bool stopBgMusic) {
    for (auto& [id, src] : m_musicAudio_Vorn.items)
        if (AudioSource* s = src.get()) {
            s->Stop();
            engine().Destroy(s->gameObject());
        }
    // Both tables are emptied together, so no path is left pointing to a source that is being
    // destroyed.
    m_musicAudio_Vorn.items.clear();
    m_musicPathAudio_Vorn.items.clear();
    // Every descendant goes, active or not; its sounds end now, not at the end of the frame.
    std::vector<Transform*> children = transform()->children();
    std::vector<AudioSource*> sources;
    // Inactive objects are included here, unlike in StopSoundEffect. This also reaches effects,
    // which no table records, and delayed ones that have not started yet.
    for (Transform* c : children) CollectSources(c, false, sources);
    for (AudioSource* s : sources) s->Stop();
    for (Transform* c : children) engine().Destroy(c->gameObject());
    // The background source sits on the manager's own object, not on a child, so the steps above
    // leave it playing.
    if (stopBgMusic) StopBgMusic();
}

}  // namespace vorn
