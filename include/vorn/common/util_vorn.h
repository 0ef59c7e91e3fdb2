#pragma once
// Player settings and app utilities: static helpers shared by the shell and the game.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/export.h"
#include "vorn/core/log.h"
#include "vorn/core/math.h"
#include "vorn/core/ordered_map.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class Transform;
class Texture;
class RenderTexture;
class Font;

class VORN_API Util_Vorn {
public:
    // ---- state --------------------------------------------------------------
    static bool hasPopup_Vorn();
    static void set_hasPopup_Vorn(bool v);
    // Which mobile platform a development environment pretends to be (default iOS).
    static bool gIsIOS_Vorn();
    static void set_gIsIOS_Vorn(bool v);

    // ---- settings and scene hand-over -----------------------------------------
    // The stored sound switch ("audioToggle" of table "mainapp", default on).
    static bool gGetAudioIsOn();
    // Stores the switch; sets the audio manager's effect and music volumes to 1 or 0.
    static void gSetAudio(bool isOn);
    // Stores the sub-app to enter ("nextApp…" keys) and loads "MainApp_LoadingPage".
    // A `ver` that is not a decimal integer is refused (logged, nothing stored).
    static void gEnterApp(const std::string& appId, const std::string& bundleUrl, const std::string& sceneName,
                          const std::string& ver);
    // Loads the loading-page bundle, instantiates its template "LoadingPage" and calls `callback`.
    static void LoadScene(std::function<void()> callback);
    // Upserts a character record (by its "index") into "npcconfig". Members keep the
    // order in which they were stored and given; a record holding text that is not
    // UTF-8 is refused (logged, nothing stored).
    static void RefreshPlayerMsg(const StringMap& dic);
    static void RefreshPlayerMsg(const nlohmann::ordered_json& msg);
    static void RefreshPlayerMsg(const nlohmann::json& msg) { RefreshPlayerMsg(nlohmann::ordered_json(msg)); }

    // Frees memory between scenes: the resource manager's assets that nothing holds or
    // shows, then cache entries whose objects are gone (clips freed with their bundle).
    static void ClearMemory();
    // Destroys every child of `parent`, last to first (at the end of the frame).
    static void ClearChild(Transform* parent);

    // ---- files, paths and hashing -------------------------------------------------
    static std::string md5(const std::string& source);
    // Empty text (and a log line) when the file cannot be read.
    static std::string md5file(const std::string& file);
    static std::string GetTimeString();
    static std::string GUID();
    // The part after the last "_" (all of it when there is none).
    static std::string Uid(const std::string& uid);
    static bool HaveDirectory(const std::string& dir);
    static bool DeleteDirectory(const std::string& dir, bool recursive);
    static bool DeleteFile(const std::string& path);
    static std::string GetFileText(const std::string& path);
    // Creates the folder when missing and replaces the file (through path + "_").
    static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    static std::string DataPath();
    static std::string GetRelativePath();
    static std::string AppContentPath();
    // Plain files directly in `path`, without ".meta" files and names starting with "." or "_".
    static std::vector<std::string> GetAllFilesName(const std::string& path);
    static bool CheckIsHaveFilesName(const std::string& path, const std::string& name);

    // A deep copy made by writing the list as JSON and reading it back; empty
    // (with an error line) when an element cannot be written or read.
    template <class T>
    static std::optional<std::vector<T>> List_Clone(const std::vector<T>& list) {
        try {
            std::string text = nlohmann::json(list).dump();
            return nlohmann::json::parse(text).get<std::vector<T>>();
        } catch (const std::exception& e) {
            Log::Error(std::string("List_Clone failed: ") + e.what());
            return std::nullopt;
        }
    }

    // ---- conversions and platform tests ------------------------------------------
    // "r,g,b" as decimal numbers; a field that does not parse gives 0; missing
    // fields give 1, 0.87 and 0.87; alpha 1.
    static Color FormatColor(const std::string& text);
    // Numeric conversion of a number, bool or decimal text (a fraction rounds to
    // the nearest integer, ties to even); anything else gives 0 and an error line.
    static int32_t Int(const nlohmann::json& o);
    static int64_t Long(const nlohmann::json& o);
    // Conversion to float, rounded to 2 decimals with ties to even.
    static float Float(const nlohmann::json& o);
    // min <= value < max (min when the range is empty).
    static int32_t RandomInt(int32_t min, int32_t max);
    // min <= value <= max.
    static float Random(float min, float max);
    static bool IsMobile();
    // A development environment (the setting "editor").
    static bool IsEditor();
    static bool IsAndroid();
    static bool IsIOS();
    static bool IsChinese();

    // JSON text to and from string maps, string lists and generic arrays (bad
    // text gives an empty result and an error line).
    static StringMap JsonToDictionary(const std::string& json);
    static std::string DictionaryToJson(const StringMap& dic);
    static std::vector<std::string> JsonToList(const std::string& json);
    static std::string ListToJson(const std::vector<std::string>& list);
    static nlohmann::json JsonToJObject(const std::string& json);

    // Sound
    // Clips of the sound bundles, keyed by bundle URL + clip name; they stay for
    // the engine's life (an entry whose clip was freed with its bundle reloads).
    static std::map<std::string, Ref<AudioClip>>& audioTab_Vorn();
    // The common sound bundle ("mainapp/mainapp_comm.bndl").
    static std::string& soundBundleUrl_Vorn();
    // Clip names of the praise voices.
    static std::vector<std::string>& randomVO_Vorn();
    // Plays clip `soundName` of bundle `bundleUrl` as a sound effect.
    static void PlaySound(const std::string& bundleUrl, const std::string& soundName, float volume = 1,
                          float delay = 0);
    // PlaySound with the level's sound bundle (level 0: the common bundle).
    static void PlaySoundName(const std::string& soundName, int level = 0, float volume = 1, float delay = 0);
    // Plays a clip of the level's sound bundle as looping music (`isLoop` is not
    // used) and hands its music id to `action`.
    static void PlayMusic(const std::string& soundName, std::function<void(const std::string&)> action = nullptr,
                          int level = 0, float volume = 1, bool isLoop = true);
    static void PlayRandomVO();
    static void PlayRandomLoading();
    // Background music from "mainapp/mainapp_bgm.bndl", continuing when it already plays.
    static void PlayBGM(const std::string& name);

    // Textures
    // Decodes persistent folder + "/" + path, else packaged folder + "/" + path
    // (PNG or JPEG) into a new texture; null when neither file exists or the bytes
    // do not decode.
    static std::shared_ptr<Texture2D> LoadTexture2D(const std::string& relativePath, bool readOnly = true);

    // ---- render textures and fonts ----
    // The pixels of `rect` of `rt` as a new texture (null without `rt`).
    static std::shared_ptr<Texture2D> RenderTextureToTexture2D(RenderTexture* rt, Rect rect);
    // A copy of any texture, drawn into a temporary target of its size and read back.
    static std::shared_ptr<Texture2D> TextureToTexture2D(Texture* texture);
    // The PNG of all of `rt` written to `filePath` (false without `rt` or when it cannot be written).
    static bool SaveRenderTexture(const std::string& filePath, RenderTexture* rt);
    // "chineseFont" of "mainapp/mainapp_font.bndl" once that bundle is loaded (requested
    // on the first call); the default font until then.
    static std::shared_ptr<Font> GetChineseFont();
    // The built-in font "LegacyRuntime.ttf".
    static std::shared_ptr<Font> GetDefaultFont();
};

}  // namespace vorn
