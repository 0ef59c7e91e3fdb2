#pragma once
// The application configuration: one record with built-in defaults, replaced
// once per start by the packaged "config.json".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/task.h"

namespace vorn {

class VORN_API AppConst {
public:
    struct Config {
        bool DebugMode = true;
        bool UpdateMode = true;
        int32_t wrapVersion = 0;
        int32_t resVersion = 0;
        int32_t timeOut = 0;
        int32_t eventLevel = 0;
        bool testLocalUrl = false;
        std::string iosLocalPro;
        std::string androidLocalPro;
        std::vector<std::string> subappName;
        std::vector<int32_t> subappVersion;

        // Logs the record on one line.
        void Print() const;
        std::string Describe() const;
    };

    static constexpr const char* ExtName = ".bndl";
    static constexpr const char* AssetDir = "StreamingAssets";

    static const Config& config();
    static bool DebugMode() { return config().DebugMode; }
    static void set_DebugMode(bool v);
    static bool UpdateMode() { return config().UpdateMode; }
    static void set_UpdateMode(bool v);
    static int32_t eventLevel() { return config().eventLevel; }
    static void set_eventLevel(int32_t v);
    static int32_t wrapVersion() { return config().wrapVersion; }
    static int32_t resVersion() { return config().resVersion; }
    static int32_t timeOut() { return config().timeOut; }

    // Parses `text` into a new record, makes it current and logs it. Text that is
    // not a JSON object of the record's shape changes nothing and returns false.
    static bool SetConfig(const std::string& text);
    // Requests "config.json" of the packaged folder and applies it with SetConfig;
    // `applied` is false when it could not be read or did not fit (the record
    // in force stays). The caller logs its own error line.
    static Task ReadPackaged(std::shared_ptr<bool> applied);
    // The parse alone (no side effects); empty when the text does not fit.
    static std::optional<Config> Parse(const std::string& text, std::string* error = nullptr);

    static std::string getIosLocalPro() { return config().iosLocalPro; }
    static std::string getAndroidLocalPro() { return config().androidLocalPro; }
    static std::vector<std::string> getAllSubAppName() { return config().subappName; }
    static std::vector<int32_t> getAllSubAppVersion() { return config().subappVersion; }
    // The version at the first index whose name equals `subappName`; -1 when none does.
    static int32_t getSubAppVersion(const std::string& subappName);
};

}  // namespace vorn
