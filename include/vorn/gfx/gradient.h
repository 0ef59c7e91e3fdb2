#pragma once
// A colour gradient: colour keys and alpha keys on the range 0..1, evaluated
// at a fraction (values outside 0..1 are clamped). Between two keys the value
// is blended linearly (Blend) or held at the later key's value (Fixed); before
// the first key and after the last, the nearest key's value holds. With no
// colour keys the colour is white, with no alpha keys the alpha is 1.
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

struct VORN_API GradientColorKey {
    Color color = Color::White();  // its alpha is not used
    float time = 0;
};

struct VORN_API GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

enum class GradientMode : int32_t { Blend = 0, Fixed = 1 };

class VORN_API Gradient {
public:
    GradientMode mode = GradientMode::Blend;

    // Keys are kept sorted by time whatever order they are given in.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

    Color Evaluate(float time) const;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace vorn
