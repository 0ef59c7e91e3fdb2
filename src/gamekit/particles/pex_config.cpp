/*
 * Turns the XML text of a particle effect into a Particle2DConfig. ParsePexConfig lower-cases the
 * text, loads it and passes each child element of the root to Reader::Element, which looks its
 * name up in three tables (one number, an x/y pair, a colour) and then among three names with
 * rules of their own. Single numbers from the first table go through Convert for units and sign.
 * An element with an unknown name is skipped, but a known one with a missing or unreadable
 * attribute ends the parse with no config and a message.
 */
#include "vorn/gamekit/pex_config.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gamekit/particles/config_numbers.h"
#include "platform/io/json_util.h"

namespace vorn {
namespace {

using namespace particle_config;

// What happens to a number between the file and its field; each row of kValueSettings picks one.
enum class Conv { None, NegDeg, Deg, Negate, Lifespan };

// Settings held in the "value" attribute of their element.
struct ValueSetting {
    // Must be in lower case: the document is lower-cased before the lookup, so a row with a
    // capital letter would never match.
    const char* element;
    // A member pointer, so that a single loop can fill whichever field the row names.
    float Particle2DConfig::*field;
    Conv conv;
};

// A new one-number setting needs only a row here. Give a variance the same sign change as its base
// value, as the angle and tangential rows do. The lifespan's lower limit is not applied to its
// variance.
constexpr ValueSetting kValueSettings[] = {
    {"particlelifespan", &Particle2DConfig::lifespan, Conv::Lifespan},
    {"particlelifespanvariance", &Particle2DConfig::lifespanVariance, Conv::None},
    {"startparticlesize", &Particle2DConfig::startSize, Conv::None},
    {"startparticlesizevariance", &Particle2DConfig::startSizeVariance, Conv::None},
    {"finishparticlesize", &Particle2DConfig::endSize, Conv::None},
    {"finishparticlesizevariance", &Particle2DConfig::endSizeVariance, Conv::None},
    {"angle", &Particle2DConfig::emitAngle, Conv::NegDeg},
    {"anglevariance", &Particle2DConfig::emitAngleVariance, Conv::NegDeg},
    {"rotationstart", &Particle2DConfig::startRotation, Conv::NegDeg},
    {"rotationstartvariance", &Particle2DConfig::startRotationVariance, Conv::NegDeg},
    {"rotationend", &Particle2DConfig::endRotation, Conv::NegDeg},
    {"rotationendvariance", &Particle2DConfig::endRotationVariance, Conv::NegDeg},
    {"speed", &Particle2DConfig::speed, Conv::None},
    {"speedvariance", &Particle2DConfig::speedVariance, Conv::None},
    {"radialacceleration", &Particle2DConfig::radialAcceleration, Conv::None},
    {"radialaccelvariance", &Particle2DConfig::radialAccelerationVariance, Conv::None},
    {"tangentialacceleration", &Particle2DConfig::tangentialAcceleration, Conv::Negate},
    {"tangentialaccelvariance", &Particle2DConfig::tangentialAccelerationVariance, Conv::Negate},
    {"maxradius", &Particle2DConfig::maxRadius, Conv::None},
    {"maxradiusvariance", &Particle2DConfig::maxRadiusVariance, Conv::None},
    {"minradius", &Particle2DConfig::minRadius, Conv::None},
    {"minradiusvariance", &Particle2DConfig::minRadiusVariance, Conv::None},
    {"rotatepersecond", &Particle2DConfig::rotatePerSecond, Conv::Deg},
    {"rotatepersecondvariance", &Particle2DConfig::rotatePerSecondVariance, Conv::Deg},
};

// Settings held in "x" and "y".
struct PointSetting {
    const char* element;
    float Particle2DConfig::*x;
    float Particle2DConfig::*y;
};
constexpr PointSetting kPointSettings[] = {
    {"sourcepositionvariance", &Particle2DConfig::emitterXVariance, &Particle2DConfig::emitterYVariance},
    {"gravity", &Particle2DConfig::gravityX, &Particle2DConfig::gravityY},
};

// Colours held in "red", "green", "blue", "alpha".
struct ColorSetting {
    const char* element;
    Color Particle2DConfig::*field;
};
constexpr ColorSetting kColorSettings[] = {
    {"startcolor", &Particle2DConfig::startColor},
    {"startcolorvariance", &Particle2DConfig::startColorVariance},
    {"finishcolor", &Particle2DConfig::endColor},
    {"finishcolorvariance", &Particle2DConfig::endColorVariance},
};

// Angles are in degrees in the file and in radians in the config. An "angle" of 90 goes through
// NegDeg and is stored as about -1.571, while a "rotatepersecond" of 90 goes through Deg, keeps
// its sign and becomes about 1.571.
float Convert(float v, Conv conv) {
    switch (conv) {
        case Conv::NegDeg:
            return v * -kDegToRad;
        case Conv::Deg:
            return v * kDegToRad;
        case Conv::Negate:
            return -v;
        case Conv::Lifespan:
            return AtLeastMinLife(v);
        case Conv::None:
            break;
    }
    return v;
}

// Reads attributes and keeps the place for the error text. Each method returns false once Fail has
// been called, so a caller just passes the false on and the first message is the one that stays.
class Reader {
public:
    explicit Reader(std::string* error) : error_(error) {}

    // On failure out keeps its old value, and the message tells a missing attribute from one that
    // does not parse.
    bool Float(const pugi::xml_node& n, const char* attr, float& out) {
        pugi::xml_attribute a = n.attribute(attr);
        if (!a) return Fail(n, std::string("attribute \"") + attr + "\" missing");
        auto v = ParseFloat(a.value());
        if (!v) return Fail(n, Quoted(a.value()) + " in \"" + attr + "\" is not a number");
        out = *v;
        return true;
    }
    bool Int(const pugi::xml_node& n, const char* attr, int32_t& out) {
        pugi::xml_attribute a = n.attribute(attr);
        if (!a) return Fail(n, std::string("attribute \"") + attr + "\" missing");
        auto v = ParseInt(a.value());
        if (!v) return Fail(n, Quoted(a.value()) + " in \"" + attr + "\" is not an integer");
        out = *v;
        return true;
    }
    // Returns false in every case so that callers can write "return Fail(...)". A speed element
    // without its attribute gives: pex: <speed>: attribute "value" missing.
    bool Fail(const pugi::xml_node& n, const std::string& why) {
        if (error_) *error_ = std::string("pex: <") + n.name() + ">: " + why;
        return false;
    }

    // Assigns the setting of one element; true also for elements it does not know.
    bool Element(const pugi::xml_node& n, Particle2DConfig& c) {
        const char* name = n.name();
        for (const auto& s : kValueSettings)
            if (std::strcmp(name, s.element) == 0) {
                float v = 0;
                // Read into a local first, so the field is written only with a number that parsed.
                if (!Float(n, "value", v)) return false;
                c.*s.field = Convert(v, s.conv);
                return true;
            }
        for (const auto& s : kPointSettings)
            if (std::strcmp(name, s.element) == 0) {
                float x = 0, y = 0;
                // Both halves must be present before either is stored; an element with only "x"
                // fails the parse.
                if (!Float(n, "x", x) || !Float(n, "y", y)) return false;
                c.*s.x = x;
                c.*s.y = y;
                return true;
            }
        for (const auto& s : kColorSettings)
            if (std::strcmp(name, s.element) == 0) {
                Color col;
                // The chain stops at the first bad channel, so the message names that one. All
                // four are required, alpha included.
                if (!Float(n, "red", col.r) || !Float(n, "green", col.g) || !Float(n, "blue", col.b) ||
                    !Float(n, "alpha", col.a))
                    return false;
                c.*s.field = col;
                return true;
            }
        if (std::strcmp(name, "emittertype") == 0) {
            int32_t t = 0;
            if (!Int(n, "value", t)) return false;
            c.emitterType = static_cast<EmitterType>(t);
        } else if (std::strcmp(name, "duration") == 0) {
            float d = 0;
            if (!Float(n, "value", d)) return false;
            c.defaultDuration = d;
            // A duration of 0 or below means an endless effect: -1 is stored as it is and also
            // sets the loop flag. A positive duration leaves the flag alone.
            if (d <= 0) c.isLooop = true;
        } else if (std::strcmp(name, "maxparticles") == 0) {
            float m = 0;
            // Read as a float and then floored, so a count written as 100.7 gives 100 instead of
            // failing as it would through Int.
            if (!Float(n, "value", m)) return false;
            c.maxParticles = FloorToInt32(m);
        }
        return true;
    }

private:
    // Not owned, and may be null when the caller wants no message.
    std::string* error_;
};

}  // namespace

std::optional<Particle2DConfig> PexConfig::ParsePexConfig(std::string_view pex, std::string* error) {
    // Names and values alike are matched in lower case.
    std::string text(pex);
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact and the
    // locale plays no part. A tag written "maxParticles" thereby matches "maxparticles".
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    pugi::xml_document doc;
    std::string why;
    if (!xml::Load(doc, text, &why)) {
        if (error) *error = "pex: not an XML document: " + why;
        return std::nullopt;
    }
    pugi::xml_node root = doc.child("particleemitterconfig");
    if (!root) {
        if (error) *error = "pex: no root element \"particleemitterconfig\"";
        return std::nullopt;
    }
    Particle2DConfig config;
    Reader reader(error);
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        // Text and other nodes between the settings are passed over.
        if (n.type() != pugi::node_element) continue;
        if (!reader.Element(n, config)) return std::nullopt;
        // This field alone is checked for NaN; left in, a NaN would spread through any sum or
        // product that uses it.
        if (std::isnan(config.minRadiusVariance)) config.minRadiusVariance = 0;
    }
    return config;
}

}  // namespace vorn
