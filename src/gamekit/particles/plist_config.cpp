/*
 * Turns a property list of particle settings into a Particle2DConfig. ParsePlistConfig walks the
 * top dictionary, takes each key with the element that follows it, and for a key that Known
 * accepts parses the value and lets Assign store it. Assign finds the field through two tables,
 * one for plain numbers and one for single colour channels, and handles three further keys itself.
 * Unknown keys are skipped whatever their value holds, while a key without a value element or a
 * known key without a number ends the parse.
 */
#include "vorn/gamekit/plist_config.h"

#include <cmath>
#include <string>

#include "gamekit/particles/config_numbers.h"
#include "platform/io/json_util.h"

namespace vorn {
namespace {

using namespace particle_config;

// How a number is changed on its way into the config; FlipDeg is for the angles themselves and
// NegDeg for their variances.
enum class Conv { None, FlipDeg, NegDeg, Deg, Lifespan };

struct FloatSetting {
    // In lower case, since keys are lower-cased before they are compared.
    const char* key;
    float Particle2DConfig::*field;
    Conv conv;
};

// Both lookups, in Known and in Assign, read this table, so a new row is enough to support another
// plain number.
constexpr FloatSetting kFloatSettings[] = {
    {"sourcepositionvariancex", &Particle2DConfig::emitterXVariance, Conv::None},
    {"sourcepositionvariancey", &Particle2DConfig::emitterYVariance, Conv::None},
    {"gravityx", &Particle2DConfig::gravityX, Conv::None},
    {"gravityy", &Particle2DConfig::gravityY, Conv::None},
    {"particlelifespan", &Particle2DConfig::lifespan, Conv::Lifespan},
    {"particlelifespanvariance", &Particle2DConfig::lifespanVariance, Conv::None},
    {"startparticlesize", &Particle2DConfig::startSize, Conv::None},
    {"startparticlesizevariance", &Particle2DConfig::startSizeVariance, Conv::None},
    {"finishparticlesize", &Particle2DConfig::endSize, Conv::None},
    {"finishparticlesizevariance", &Particle2DConfig::endSizeVariance, Conv::None},
    {"angle", &Particle2DConfig::emitAngle, Conv::FlipDeg},
    {"anglevariance", &Particle2DConfig::emitAngleVariance, Conv::NegDeg},
    {"rotationstart", &Particle2DConfig::startRotation, Conv::FlipDeg},
    {"rotationstartvariance", &Particle2DConfig::startRotationVariance, Conv::NegDeg},
    {"rotationend", &Particle2DConfig::endRotation, Conv::FlipDeg},
    {"rotationendvariance", &Particle2DConfig::endRotationVariance, Conv::NegDeg},
    {"speed", &Particle2DConfig::speed, Conv::None},
    {"speedvariance", &Particle2DConfig::speedVariance, Conv::None},
    {"radialacceleration", &Particle2DConfig::radialAcceleration, Conv::None},
    {"radialaccelvariance", &Particle2DConfig::radialAccelerationVariance, Conv::None},
    {"tangentialacceleration", &Particle2DConfig::tangentialAcceleration, Conv::None},
    {"tangentialaccelvariance", &Particle2DConfig::tangentialAccelerationVariance, Conv::None},
    {"maxradius", &Particle2DConfig::maxRadius, Conv::None},
    {"maxradiusvariance", &Particle2DConfig::maxRadiusVariance, Conv::None},
    {"minradius", &Particle2DConfig::minRadius, Conv::None},
    {"minradiusvariance", &Particle2DConfig::minRadiusVariance, Conv::None},
    {"rotatepersecond", &Particle2DConfig::rotatePerSecond, Conv::Deg},
    {"rotatepersecondvariance", &Particle2DConfig::rotatePerSecondVariance, Conv::Deg},
};

// A colour comes as four separate keys, so a row needs two member pointers: the colour within the
// config, then the channel within that colour.
struct ChannelSetting {
    const char* key;
    Color Particle2DConfig::*field;
    float Color::*channel;
};

// Channel values are stored as read, with no conversion. A channel whose key is absent keeps the
// config's default.
constexpr ChannelSetting kChannelSettings[] = {
    {"startcolorred", &Particle2DConfig::startColor, &Color::r},
    {"startcolorgreen", &Particle2DConfig::startColor, &Color::g},
    {"startcolorblue", &Particle2DConfig::startColor, &Color::b},
    {"startcoloralpha", &Particle2DConfig::startColor, &Color::a},
    {"startcolorvariancered", &Particle2DConfig::startColorVariance, &Color::r},
    {"startcolorvariancegreen", &Particle2DConfig::startColorVariance, &Color::g},
    {"startcolorvarianceblue", &Particle2DConfig::startColorVariance, &Color::b},
    {"startcolorvariancealpha", &Particle2DConfig::startColorVariance, &Color::a},
    {"finishcolorred", &Particle2DConfig::endColor, &Color::r},
    {"finishcolorgreen", &Particle2DConfig::endColor, &Color::g},
    {"finishcolorblue", &Particle2DConfig::endColor, &Color::b},
    {"finishcoloralpha", &Particle2DConfig::endColor, &Color::a},
    {"finishcolorvariancered", &Particle2DConfig::endColorVariance, &Color::r},
    {"finishcolorvariancegreen", &Particle2DConfig::endColorVariance, &Color::g},
    {"finishcolorvarianceblue", &Particle2DConfig::endColorVariance, &Color::b},
    {"finishcolorvariancealpha", &Particle2DConfig::endColorVariance, &Color::a},
};

float Convert(float v, Conv conv) {
    switch (conv) {
        case Conv::FlipDeg:
            // The result points the same way as v degrees, one turn lower: 90 gives 270 *
            // -kDegToRad, about -4.712, which is 1.571 less a full circle.
            return (360 - v) * -kDegToRad;
        case Conv::NegDeg:
            // No 360 here, because a variance is a width and not a direction: 0 has to stay 0 and
            // not become a whole turn.
            return v * -kDegToRad;
        case Conv::Deg:
            return v * kDegToRad;
        case Conv::Lifespan:
            return AtLeastMinLife(v);
        case Conv::None:
            break;
    }
    return v;
}

// Works on its own copy and changes ASCII letters only. It is used for element names and keys;
// values are parsed as written.
std::string Lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// All text inside an element, nested elements included.
std::string InnerText(const pugi::xml_node& n) {
    // Pieces are joined in document order with nothing between them, so a key split by a nested
    // tag still reads as one word. Comments add nothing, and an empty element gives an empty
    // string.
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            out += InnerText(c);
    }
    return out;
}

// Puts the value of a known key (see Known) into its field.
void Assign(const std::string& key, float v, Particle2DConfig& c) {
    // The tables are searched before the special keys, and the first match ends the search.
    for (const auto& s : kFloatSettings)
        if (key == s.key) {
            c.*s.field = Convert(v, s.conv);
            return;
        }
    for (const auto& s : kChannelSettings)
        if (key == s.key) {
            (c.*s.field).*s.channel = v;
            return;
        }
    if (key == "emittertype") {
        // The value arrives as a float like all the others, so the type number is cut to an
        // integer before the cast: 1.0 gives 1.
        c.emitterType = static_cast<EmitterType>(TruncateToInt32(v));
    } else if (key == "duration") {
        c.defaultDuration = v;
        // Zero or less marks a looping effect; the duration itself is still stored, and a positive
        // one does not clear the flag.
        if (v <= 0) c.isLooop = true;
    } else if (key == "maxparticles") {
        c.maxParticles = FloorToInt32(v);
    }
}

// Must accept the same keys as Assign. The tables are shared, but the three names below are
// written out in both places: one added only to Assign would never reach it.
bool Known(const std::string& key) {
    for (const auto& s : kFloatSettings)
        if (key == s.key) return true;
    for (const auto& s : kChannelSettings)
        if (key == s.key) return true;
    return key == "emittertype" || key == "duration" || key == "maxparticles";
}

}  // namespace

std::optional<Particle2DConfig> PlistConfig::ParsePlistConfig(std::string_view plist, std::string* error) {
    // Gives back an empty optional, so each failure is a single return statement; error may be
    // null.
    auto fail = [&](const std::string& why) -> std::optional<Particle2DConfig> {
        if (error) *error = "plist: " + why;
        return std::nullopt;
    };
    pugi::xml_document doc;
    std::string why;
    // The text is not lower-cased as a whole here, so the path "plist/dict" must match in case,
    // while key names need not.
    if (!xml::Load(doc, std::string(plist), &why)) return fail("not an XML document: " + why);
    pugi::xml_node dict = doc.first_element_by_path("plist/dict");
    if (!dict) return fail("no \"plist/dict\" element");

    Particle2DConfig config;
    for (pugi::xml_node n = dict.first_child(); n; n = n.next_sibling()) {
        // The loop also meets the value elements, and this test passes over them. Keys inside a
        // nested dictionary are not visited.
        if (n.type() != pugi::node_element || Lower(n.name()) != "key") continue;
        const std::string key = Lower(InnerText(n));
        // The very next node has to be an element. This holds for unknown keys too, as the check
        // comes before Known.
        pugi::xml_node value = n.next_sibling();
        if (!value || value.type() != pugi::node_element)
            return fail("key " + particle_config::Quoted(key) + " has no value element after it");
        // Only known keys must hold a number, so a text value such as a file name under another
        // key does no harm.
        if (Known(key)) {
            // The value's tag is not looked at: a number in "real", "integer" or "string" reads
            // the same.
            const std::string text = InnerText(value);
            auto v = particle_config::ParseFloat(text);
            if (!v)
                return fail("key " + particle_config::Quoted(key) + ": " + particle_config::Quoted(text) +
                            " is not a number");
            Assign(key, *v, config);
        }
        if (std::isnan(config.minRadiusVariance)) config.minRadiusVariance = 0;
    }
    return config;
}

}  // namespace vorn
