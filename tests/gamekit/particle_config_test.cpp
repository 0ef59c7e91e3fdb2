// The pex and property-list readers: conversions, the number rules, the
// settings they skip and the texts they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vorn/gamekit/pex_config.h"
#include "vorn/gamekit/plist_config.h"

using namespace vorn;

namespace {

// Degrees to radians as one float constant. The tests compare with EXPECT_EQ, so they must
// multiply in the same way as the readers; multiplying by pi and dividing by 180 could differ in
// the last bit.
constexpr float kRad = 0.017453292f;

// Bodies go in unescaped, so a test can pass broken or unusual markup and still have a valid
// document around it.
std::string Pex(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<particleEmitterConfig>\n" + body + "</particleEmitterConfig>\n";
}

// The document type line is part of each text, so the reader has to get past it before it finds
// the dictionary.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://localhost/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n" +
           body + "</dict></plist>\n";
}

// A setting is a key element followed by a separate value element, unlike pex, where one element
// holds both. The type defaults to real because most settings are fractions.
std::string Key(const std::string& key, const std::string& value, const std::string& type = "real") {
    return "<key>" + key + "</key><" + type + ">" + value + "</" + type + ">\n";
}

// A failed read is reported with the reader's own message, and the default record is returned so
// that the calling test can go on. The fatal ASSERT macros cannot be used here because they need a
// function that returns void.
Particle2DConfig ReadPex(const std::string& text) {
    std::string error;
    auto c = PexConfig::ParsePexConfig(text, &error);
    EXPECT_TRUE(c) << error;
    return c ? *c : Particle2DConfig{};
}

Particle2DConfig ReadPlist(const std::string& text) {
    std::string error;
    auto c = PlistConfig::ParsePlistConfig(text, &error);
    EXPECT_TRUE(c) << error;
    return c ? *c : Particle2DConfig{};
}

// Every field but the pictures and the gradient.
void ExpectSameSettings(const Particle2DConfig& a, const Particle2DConfig& b) {
// The macro turns the field name into text, so a failure says which field differs. The comparison
// is exact, floats included. The list is kept by hand: a new field of the record goes unchecked
// until it is added.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
    SAME(emitterType);
    SAME(maxParticles);
    SAME(emitterXVariance);
    SAME(emitterYVariance);
    SAME(defaultDuration);
    SAME(isLooop);
    SAME(lifespan);
    SAME(lifespanVariance);
    SAME(startSize);
    SAME(startSizeVariance);
    SAME(endSize);
    SAME(endSizeVariance);
    SAME(emitAngle);
    SAME(emitAngleVariance);
    SAME(startRotation);
    SAME(startRotationVariance);
    SAME(enableEndRotation);
    SAME(endRotation);
    SAME(endRotationVariance);
    SAME(speed);
    SAME(speedVariance);
    SAME(gravityX);
    SAME(gravityY);
    SAME(radialAcceleration);
    SAME(radialAccelerationVariance);
    SAME(tangentialAcceleration);
    SAME(tangentialAccelerationVariance);
    SAME(maxRadius);
    SAME(maxRadiusVariance);
    SAME(minRadius);
    SAME(minRadiusVariance);
    SAME(rotatePerSecond);
    SAME(rotatePerSecondVariance);
    SAME(startColor);
    SAME(startColorVariance);
    SAME(endColor);
    SAME(endColorVariance);
    SAME(enableLifeColor);
#undef SAME
}

}  // namespace

// Settings missing from a file keep these values, so changing a default also changes how existing
// effect files look.
TEST(ParticleConfigTest, DefaultsOfTheRecord) {
    Particle2DConfig c;
    EXPECT_EQ(c.emitterType, EmitterType::GRAVITY);
    EXPECT_EQ(c.maxParticles, 500);
    EXPECT_EQ(c.defaultDuration, 1);
    EXPECT_TRUE(c.isLooop);
    EXPECT_EQ(c.lifespan, 2);
    // Together with the lifespan of 2 this gives lives from 0.1 to 3.9 seconds, just above zero at
    // the short end.
    EXPECT_EQ(c.lifespanVariance, 1.9f);
    EXPECT_EQ(c.startSize, 70);
    EXPECT_EQ(c.startSizeVariance, 49.53f);
    EXPECT_EQ(c.endSize, 10);
    EXPECT_EQ(c.endSizeVariance, 5);
    EXPECT_EQ(c.emitAngle, -4.7123f);
    // A negative variance covers the same range as a positive one, because the draw is scaled to
    // run from -1 to 1 before it is multiplied.
    EXPECT_EQ(c.emitAngleVariance, -0.0349f);
    EXPECT_TRUE(c.enableEndRotation);
    EXPECT_EQ(c.speed, 100);
    EXPECT_EQ(c.speedVariance, 30);
    EXPECT_EQ(c.maxRadius, 100);
    EXPECT_EQ(c.startColor, (Color{1, 0.3593508f, 0, 0.61960787f}));
    EXPECT_EQ(c.endColor, (Color{1, 0.3593508f, 0, 1}));
    EXPECT_EQ(c.startColorVariance, (Color{0, 0, 0, 0}));
    EXPECT_FALSE(c.enableLifeColor);
    EXPECT_FALSE(c.lifeColors);
    EXPECT_FALSE(c.texture);
    EXPECT_FALSE(c.sprite);
}

TEST(ParticleConfigTest, PexSettingsAndTheirConversions) {
    // The text mixes settings that count with two that are skipped, the texture name and the blend
    // function. Names differ in capitals as well, as in FinishParticleSizeVariance.
    Particle2DConfig c = ReadPex(Pex(R"(
  <texture name="spark.png"/>
  <sourcePositionVariance x="12.5" y="-3"/>
  <gravity x="1" y="-200"/>
  <emitterType value="1"/>
  <particleLifeSpan value="1.5"/>
  <particleLifespanVariance value="0.25"/>
  <startParticleSize value="40"/>
  <startParticleSizeVariance value="4"/>
  <finishParticleSize value="8"/>
  <FinishParticleSizeVariance value="2"/>
  <angle value="45"/>
  <angleVariance value="10"/>
  <rotationStart value="30"/>
  <rotationStartVariance value="5"/>
  <rotationEnd value="-60"/>
  <rotationEndVariance value="6"/>
  <speed value="150"/>
  <speedVariance value="15"/>
  <radialAcceleration value="-20"/>
  <radialAccelVariance value="3"/>
  <tangentialAcceleration value="25"/>
  <tangentialAccelVariance value="-4"/>
  <maxRadius value="80"/>
  <maxRadiusVariance value="7"/>
  <minRadius value="5"/>
  <minRadiusVariance value="1"/>
  <rotatePerSecond value="90"/>
  <rotatePerSecondVariance value="-45"/>
  <startColor red="1" green="0.5" blue="0.25" alpha="0.75"/>
  <startColorVariance red="0.1" green="0.2" blue="0.3" alpha="0.4"/>
  <finishColor red="0" green="0.125" blue="1" alpha="0"/>
  <finishColorVariance red="0.05" green="0" blue="0" alpha="0.5"/>
  <blendFuncSource value="770"/>
  <duration value="-1"/>
  <maxParticles value="250"/>
)"));
    EXPECT_EQ(c.emitterXVariance, 12.5f);
    EXPECT_EQ(c.emitterYVariance, -3);
    EXPECT_EQ(c.gravityX, 1);
    // Gravity is taken with its sign as written, unlike the angles and the tangential
    // acceleration, so -200 stays -200.
    EXPECT_EQ(c.gravityY, -200);
    EXPECT_EQ(c.emitterType, EmitterType::RADIAL);
    EXPECT_EQ(c.lifespan, 1.5f);
    EXPECT_EQ(c.lifespanVariance, 0.25f);
    EXPECT_EQ(c.startSize, 40);
    EXPECT_EQ(c.startSizeVariance, 4);
    EXPECT_EQ(c.endSize, 8);
    EXPECT_EQ(c.endSizeVariance, 2);
    EXPECT_EQ(c.emitAngle, 45 * -kRad);  // negated: y points up in the record
    EXPECT_EQ(c.emitAngleVariance, 10 * -kRad);
    EXPECT_EQ(c.startRotation, 30 * -kRad);
    EXPECT_EQ(c.startRotationVariance, 5 * -kRad);
    // The sign flips whichever way it stood: -60 degrees become about +1.047 radians.
    EXPECT_EQ(c.endRotation, -60 * -kRad);
    EXPECT_EQ(c.endRotationVariance, 6 * -kRad);
    EXPECT_EQ(c.speed, 150);
    EXPECT_EQ(c.speedVariance, 15);
    EXPECT_EQ(c.radialAcceleration, -20);
    EXPECT_EQ(c.radialAccelerationVariance, 3);
    EXPECT_EQ(c.tangentialAcceleration, -25);  // negated
    EXPECT_EQ(c.tangentialAccelerationVariance, 4);
    EXPECT_EQ(c.maxRadius, 80);
    EXPECT_EQ(c.maxRadiusVariance, 7);
    EXPECT_EQ(c.minRadius, 5);
    EXPECT_EQ(c.minRadiusVariance, 1);
    EXPECT_EQ(c.rotatePerSecond, 90 * kRad);  // not negated
    EXPECT_EQ(c.rotatePerSecondVariance, -45 * kRad);
    EXPECT_EQ(c.startColor, (Color{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(c.startColorVariance, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c.endColor, (Color{0, 0.125f, 1, 0}));
    EXPECT_EQ(c.endColorVariance, (Color{0.05f, 0, 0, 0.5f}));
    EXPECT_EQ(c.defaultDuration, -1);
    // A duration of -1 does not touch the looping flag; it still has the default of the record.
    EXPECT_TRUE(c.isLooop);
    EXPECT_EQ(c.maxParticles, 250);
    EXPECT_FALSE(c.texture);  // the readers never set a picture
}

TEST(ParticleConfigTest, PlistSettingsAndTheirConversions) {
    // The same numbers as in the pex test, so the two sets of checks show where the formats part:
    // angles, rotations and tangential acceleration. The picture entries and the blend function
    // must be passed over without an error.
    Particle2DConfig c = ReadPlist(
        Plist(Key("textureFileName", "spark.png", "string") + Key("textureImageData", "H4sIAAAA", "string") +
              Key("sourcePositionVariancex", "12.5") + Key("sourcePositionVariancey", "-3") + Key("gravityx", "1") +
              Key("gravityy", "-200") + Key("emitterType", "1") + Key("particleLifespan", "1.5") +
              Key("particleLifespanVariance", "0.25") + Key("startParticleSize", "40") +
              Key("startParticleSizeVariance", "4") + Key("finishParticleSize", "8") +
              Key("finishParticleSizeVariance", "2") + Key("angle", "45") + Key("angleVariance", "10") +
              Key("rotationStart", "30") + Key("rotationStartVariance", "5") + Key("rotationEnd", "-60") +
              Key("rotationEndVariance", "6") + Key("speed", "150") + Key("speedVariance", "15") +
              Key("radialAcceleration", "-20") + Key("radialAccelVariance", "3") + Key("tangentialAcceleration", "25") +
              Key("tangentialAccelVariance", "-4") + Key("maxRadius", "80") + Key("maxRadiusVariance", "7") +
              Key("minRadius", "5") + Key("minRadiusVariance", "1") + Key("rotatePerSecond", "90") +
              Key("rotatePerSecondVariance", "-45") + Key("startColorRed", "1") + Key("startColorGreen", "0.5") +
              Key("startColorBlue", "0.25") + Key("startColorAlpha", "0.75") + Key("startColorVarianceRed", "0.1") +
              Key("startColorVarianceGreen", "0.2") + Key("startColorVarianceBlue", "0.3") +
              Key("startColorVarianceAlpha", "0.4") + Key("finishColorRed", "0") + Key("finishColorGreen", "0.125") +
              Key("finishColorBlue", "1") + Key("finishColorAlpha", "0") + Key("finishColorVarianceRed", "0.05") +
              Key("finishColorVarianceGreen", "0") + Key("finishColorVarianceBlue", "0") +
              Key("finishColorVarianceAlpha", "0.5") + Key("blendFuncSource", "770", "integer") + Key("duration", "0") +
              Key("maxParticles", "250", "integer")));
    EXPECT_EQ(c.emitterXVariance, 12.5f);
    EXPECT_EQ(c.emitterYVariance, -3);
    EXPECT_EQ(c.gravityX, 1);
    EXPECT_EQ(c.gravityY, -200);
    EXPECT_EQ(c.emitterType, EmitterType::RADIAL);
    EXPECT_EQ(c.lifespan, 1.5f);
    EXPECT_EQ(c.lifespanVariance, 0.25f);
    EXPECT_EQ(c.startSize, 40);
    EXPECT_EQ(c.endSizeVariance, 2);
    // 45 becomes 315 degrees and is then negated, which points the same way as +45. The pex reader
    // turns the same 45 into -45, so the two conversions must not be merged.
    EXPECT_EQ(c.emitAngle, (360 - 45.0f) * -kRad);  // angles and rotations flip through 360
    EXPECT_EQ(c.emitAngleVariance, 10 * -kRad);     // their variances are only negated
    EXPECT_EQ(c.startRotation, (360 - 30.0f) * -kRad);
    EXPECT_EQ(c.startRotationVariance, 5 * -kRad);
    // A negative rotation goes beyond a full turn: 360 - (-60) = 420 degrees. It is not wrapped
    // back, and this matters because the turning speed comes from the difference between end and
    // start.
    EXPECT_EQ(c.endRotation, (360 + 60.0f) * -kRad);
    EXPECT_EQ(c.endRotationVariance, 6 * -kRad);
    EXPECT_EQ(c.speed, 150);
    EXPECT_EQ(c.radialAcceleration, -20);
    // The pex reader negates this value and its variance; here both keep the sign of the file.
    EXPECT_EQ(c.tangentialAcceleration, 25);  // as it stands
    EXPECT_EQ(c.tangentialAccelerationVariance, -4);
    EXPECT_EQ(c.maxRadius, 80);
    EXPECT_EQ(c.minRadiusVariance, 1);
    EXPECT_EQ(c.rotatePerSecond, 90 * kRad);
    EXPECT_EQ(c.rotatePerSecondVariance, -45 * kRad);
    EXPECT_EQ(c.startColor, (Color{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(c.startColorVariance, (Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(c.endColor, (Color{0, 0.125f, 1, 0}));
    EXPECT_EQ(c.endColorVariance, (Color{0.05f, 0, 0, 0.5f}));
    EXPECT_EQ(c.defaultDuration, 0);
    EXPECT_EQ(c.maxParticles, 250);
}

TEST(ParticleConfigTest, EdgeCasesOfBothReaders) {
    // Pex text is lower-cased, so a capitalised element still counts.
    EXPECT_FLOAT_EQ(ReadPex(Pex("<Angle value=\"90\"/>")).emitAngle, -1.5707964f);
    // The same 90 as in the pex line above ends elsewhere: 360 - 90 = 270 degrees, negated, is
    // -4.712389 instead of -1.5707964.
    EXPECT_FLOAT_EQ(ReadPlist(Plist(Key("angle", "90"))).emitAngle, -4.712389f);
    EXPECT_FLOAT_EQ(ReadPlist(Plist(Key("ANGLE", "90"))).emitAngle, -4.712389f);

    // A lifespan of zero or less is raised to 0.01. The emitter divides its capacity by the
    // lifespan to get its rate, so a 0 would give an infinite rate and a negative number would
    // stop all births.
    EXPECT_EQ(ReadPex(Pex("<particleLifeSpan value=\"0\"/>")).lifespan, 0.01f);
    EXPECT_EQ(ReadPlist(Plist(Key("particleLifespan", "0"))).lifespan, 0.01f);
    EXPECT_EQ(ReadPex(Pex("<particleLifeSpan value=\"-3\"/>")).lifespan, 0.01f);

    // The fraction is cut off, not rounded: 99.9 gives 99 in both formats.
    EXPECT_EQ(ReadPex(Pex("<maxParticles value=\"99.9\"/>")).maxParticles, 99);
    EXPECT_EQ(ReadPlist(Plist(Key("maxParticles", "99.9"))).maxParticles, 99);
    // The plist reader takes the type through the same cut, so 1.7 counts as 1. The pex reader
    // refuses this text as an error, as the table of bad texts below shows.
    EXPECT_EQ(ReadPlist(Plist(Key("emitterType", "1.7"))).emitterType, EmitterType::RADIAL);

    // A count too large for a float: its integer conversion overflows to the smallest integer.
    EXPECT_EQ(ReadPex(Pex("<maxParticles value=\"1e40\"/>")).maxParticles, std::numeric_limits<int32_t>::min());
    // 3e9 fits a float but not a 32-bit integer, whose largest value is 2147483647. C++ leaves
    // such a conversion undefined, so a plain cast does not guarantee this result on each
    // platform.
    EXPECT_EQ(ReadPlist(Plist(Key("maxParticles", "3e9"))).maxParticles, std::numeric_limits<int32_t>::min());
    // The resulting type is neither of the two named ones. The reader hands it on without an
    // error, so code that uses the type has to cope with other values.
    EXPECT_EQ(ReadPlist(Plist(Key("emitterType", "inf"))).emitterType,
              static_cast<EmitterType>(std::numeric_limits<int32_t>::min()));

    // A radius variance that is not a number reads as 0; elsewhere NaN stays.
    EXPECT_EQ(ReadPex(Pex("<minRadiusVariance value=\"NaN\"/>")).minRadiusVariance, 0);
    EXPECT_EQ(ReadPlist(Plist(Key("minRadiusVariance", "nan"))).minRadiusVariance, 0);
    // The speed is passed on as NaN without an error, so the exception for the radius variance
    // must not be widened to other settings.
    EXPECT_TRUE(std::isnan(ReadPlist(Plist(Key("speed", "NaN"))).speed));

    // Numbers: white space and exponents are fine, tiny values read as 0.
    EXPECT_EQ(ReadPlist(Plist(Key("speed", " \n 2.5e2\t"))).speed, 250);
    // 1E-60 lies far below the smallest float and is accepted as 0, with its plus sign. Underflow
    // is not treated as a malformed number.
    EXPECT_EQ(ReadPex(Pex("<speed value=\"+1E-60\"/>")).speed, 0);
    // Beyond the float range the value becomes an infinity with its sign kept, again without an
    // error.
    EXPECT_EQ(ReadPex(Pex("<speed value=\"-1e39\"/>")).speed, -std::numeric_limits<float>::infinity());

    // Later settings override earlier ones.
    EXPECT_EQ(ReadPex(Pex("<speed value=\"1\"/><speed value=\"2\"/>")).speed, 2);
    // The value of a plist key is all the text of its element.
    EXPECT_EQ(ReadPlist(Plist("<key>speed</key><real>1<b>2</b>5</real>")).speed, 125);
}

TEST(ParticleConfigTest, AFileWithOnlyTheDurationKeepsTheDefaults) {
    Particle2DConfig want;
    // 3.5 differs from the default of 1, so a reader that ignored the setting would fail here. All
    // the other fields must match exactly, which also shows that no conversion is applied to
    // defaults that were not in the file.
    want.defaultDuration = 3.5f;
    ExpectSameSettings(ReadPex(Pex("<duration value=\"3.5\"/>")), want);
    ExpectSameSettings(ReadPlist(Plist(Key("duration", "3.5"))), want);
}

TEST(ParticleConfigTest, TextsThatDoNotReadAreErrors) {
    // One text that must be refused, with a label for the failure output. Only part of the message
    // is compared, so the wording around it may change.
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // a part of the error text
    };
    // The rows go from the whole document down to single numbers: markup, root element,
    // attributes, then number syntax. The last two show that the type needs a plain integer here,
    // although other counts accept a fraction.
    const Case pex[] = {
        {"not XML", "<particleEmitterConfig><angle value=\"1\">", "pex: not an XML document"},
        {"empty", "", "pex: not an XML document: No document element found"},
        {"only a declaration", "<?xml version=\"1.0\"?><!-- x --><other/>",
         "no root element \"particleemitterconfig\""},
        {"another root", "<plist><angle value=\"1\"/></plist>", "no root element"},
        {"missing attribute", Pex("<angle val=\"1\"/>"), "<angle>: attribute \"value\" missing"},
        {"missing colour channel", Pex("<startColor red=\"1\" green=\"1\" blue=\"1\"/>"), "\"alpha\" missing"},
        {"empty number", Pex("<speed value=\"\"/>"), "\"\" in \"value\" is not a number"},
        {"malformed number", Pex("<speed value=\"1.5x\"/>"), "\"1.5x\" in \"value\" is not a number"},
        {"grouped digits", Pex("<speed value=\"1,000\"/>"), "is not a number"},
        {"two signs", Pex("<speed value=\"+-1\"/>"), "is not a number"},
        {"hex", Pex("<speed value=\"0x10\"/>"), "is not a number"},
        {"fractional type", Pex("<emitterType value=\"1.7\"/>"), "is not an integer"},
        {"huge type", Pex("<emitterType value=\"99999999999\"/>"), "is not an integer"},
    };
    for (const Case& c : pex) {
        // The text is declared anew for each row, so a message left from the row before cannot
        // satisfy the search below.
        std::string error;
        EXPECT_FALSE(PexConfig::ParsePexConfig(c.text, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // A key must be followed directly by an element: text in between is refused, and so is a
    // missing value after a key that would otherwise be skipped. An empty or boolean element fails
    // later, when its text is read as a number.
    const Case plist[] = {
        {"not XML", "<plist><dict><key>a</key>", "plist: not an XML document"},
        {"no dict", "<plist><array/></plist>", "no \"plist/dict\" element"},
        {"another root", "<dict><key>speed</key><real>1</real></dict>", "no \"plist/dict\""},
        {"key at the end", Plist("<key>speed</key>"), "key \"speed\" has no value element after it"},
        {"unknown key at the end", Plist("<key>textureFileName</key>"), "has no value element"},
        {"text after the key", Plist("<key>speed</key>12<real>1</real>"), "has no value element"},
        {"not a number", Plist(Key("speed", "fast", "string")), "key \"speed\": \"fast\" is not a number"},
        {"empty value", Plist("<key>speed</key><real/>"), "\"\" is not a number"},
        {"boolean", Plist("<key>duration</key><true/>"), "is not a number"},
    };
    for (const Case& c : plist) {
        std::string error;
        EXPECT_FALSE(PlistConfig::ParsePlistConfig(c.text, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // The error text is optional, and a long value is cut short in it.
    EXPECT_FALSE(PexConfig::ParsePexConfig("junk"));
    std::string error;
    // 5000 digits with an x at the end are refused as malformed, not read as a huge number. The
    // message must stay below 200 characters although it quotes the value.
    EXPECT_FALSE(PexConfig::ParsePexConfig(Pex("<speed value=\"" + std::string(5000, '7') + "x\"/>"), &error));
    EXPECT_LT(error.size(), 200u);
}
