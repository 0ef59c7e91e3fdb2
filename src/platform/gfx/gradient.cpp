/*
 * Turns a time into a colour by looking it up in two independent key lists, one for RGB and one
 * for alpha. SetKeys sorts both lists, and Evaluate relies on that order when it scans for the
 * keys around t. Alpha stored in a colour key never reaches the result, since alpha is reset to 1
 * before the alpha keys are read.
 */
#include "vorn/gfx/gradient.h"

#include <algorithm>

namespace vorn {
namespace {

// Index of the first key at or after t (keys sorted by time, at least one).
template <class Key>
size_t UpperKey(const std::vector<Key>& keys, float t) {
    size_t i = 0;
    while (i < keys.size() && keys[i].time < t) ++i;
    return i;
}

// Where t lies between keys a and b, 0..1.
float Fraction(float ta, float tb, float t) { return tb > ta ? (t - ta) / (tb - ta) : 1.0f; }

}  // namespace

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    // Stable order lets two keys share a time to form a hard step: with two keys at 0.5, blending
    // at t = 0.5 yields the first, and a later t starts from the second.
    std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

Color Gradient::Evaluate(float t) const {
    t = t > 0 ? (t < 1 ? t : 1) : 0;  // NaN reads as 0
    Color out = Color::White();
    if (!colorKeys_.empty()) {
        size_t i = UpperKey(colorKeys_, t);
        if (i == 0) {
            out = colorKeys_.front().color;
        } else if (i == colorKeys_.size()) {
            out = colorKeys_.back().color;
        } else if (mode == GradientMode::Fixed) {
            // Fixed takes the key ahead of t: with keys at 0.25 and 0.75, t = 0.5 gives the one at
            // 0.75.
            out = colorKeys_[i].color;
        } else {
            const GradientColorKey& a = colorKeys_[i - 1];
            const GradientColorKey& b = colorKeys_[i];
            float f = Fraction(a.time, b.time, t);
            out = {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
                   a.color.b + (b.color.b - a.color.b) * f, 1};
        }
    }
    out.a = 1;
    if (!alphaKeys_.empty()) {
        size_t i = UpperKey(alphaKeys_, t);
        if (i == 0) {
            out.a = alphaKeys_.front().alpha;
        } else if (i == alphaKeys_.size()) {
            out.a = alphaKeys_.back().alpha;
        } else if (mode == GradientMode::Fixed) {
            out.a = alphaKeys_[i].alpha;
        } else {
            const GradientAlphaKey& a = alphaKeys_[i - 1];
            const GradientAlphaKey& b = alphaKeys_[i];
            out.a = a.alpha + (b.alpha - a.alpha) * Fraction(a.time, b.time, t);
        }
    }
    return out;
}

}  // namespace vorn
