// The limits on outside input read from the settings: positive numbers are
// taken, anything else keeps the documented default.
#include <gtest/gtest.h>

#include "vorn/core/settings.h"

using namespace vorn;

// Reads the input limits from settings, first untouched, then with unusable values, then with good
// ones. The untouched limits serve as the reference for the later checks.
TEST(InputLimitsTest, PositiveNumbersOverrideTheDefaults) {
    Settings s;
    InputLimits d = s.Limits();
    EXPECT_EQ(d.maxListBytes, 16u << 20);
    EXPECT_EQ(d.maxFileBytes, 256u << 20);
    EXPECT_EQ(d.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(d.lowSpeedSeconds, 20);
    EXPECT_EQ(d.dbBusyTimeoutMs, 5000);
    // "\"100\"" is a JSON string and is not converted; 1e300 is positive but far too large for a
    // byte count, so it falls back as well.
    for (const char* bad : {"-1", "0", "\"100\"", "null", "[]", "1e300"}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(s.LoadText(std::string(R"({"max_list_bytes":)") + bad + "}"));
        EXPECT_EQ(s.Limits().maxListBytes, d.maxListBytes);
    }
    ASSERT_TRUE(s.LoadText(R"({"max_list_bytes": 1000, "low_speed_time": 2, "max_compression_ratio": 50.5})"));
    EXPECT_EQ(s.Limits().maxListBytes, 1000u);
    EXPECT_EQ(s.Limits().lowSpeedSeconds, 2);
    EXPECT_DOUBLE_EQ(s.Limits().maxCompressionRatio, 50.5);
    // A key that was not set keeps its default while its neighbours change.
    EXPECT_EQ(s.Limits().maxFileBytes, d.maxFileBytes);
}
