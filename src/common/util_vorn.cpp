#include "common/util_vorn.h"

#include "common/sqlite.h"
#include "gamekit/audio_manager_vorn.h"

namespace vorn {

bool Util_Vorn::gGetAudioIsOn() { return SQLiteExtension::SQLite::Instance().GetValue("mainapp", "audioToggle", true); }

void Util_Vorn::gSetAudio(bool isOn) {
    SQLiteExtension::SQLite::Instance().SetValue("mainapp", "audioToggle", isOn);
    AudioManager_Vorn* am = AudioManager_Vorn::Instance();
    am->set_volume_Vorn(isOn ? 1.0f : 0.0f);
    am->set_bgMusicVolume(isOn ? 1.0f : 0.0f);
}

}  // namespace vorn
