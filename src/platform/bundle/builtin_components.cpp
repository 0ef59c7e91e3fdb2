// The engine layer's components as data: type names and configurable fields.
#include "vorn/bundle/asset_bundle.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/sprite_renderer.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

namespace vorn {

namespace {

using Field = ComponentRegistry::FieldSetter;

// Accepts an array of three or four numbers and writes c only after all of them have passed, so a
// refused value leaves c as it was. [0.2, 0.4, 0.6] is stored with alpha 1. Components are stored
// as given, without clamping.
bool ToColor(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    // Must run before the get<float>() calls below, which throw on an element such as a string or
    // null.
    for (auto& v : j)
        if (!v.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

// The setter captures a pointer to member, so one template serves each class with a Color field.
// Its static_cast is unchecked: the component passed in must really be a C, which holds when the
// setter comes from the same registry entry whose add function made the component.
template <class C>
Field ColorField(Color C::*member) {
    return [member](Component& comp, const nlohmann::json& v, const AssetLookup&) {
        Color c;
        if (!ToColor(v, c)) return false;
        static_cast<C&>(comp).*member = c;
        return true;
    };
}

// N is deduced from the member, so the value is converted to the field's own type: with an integer
// N, 2.7 is stored as 2. The range is not checked.
template <class C, class N>
Field NumberField(N C::*member) {
    return [member](Component& comp, const nlohmann::json& v, const AssetLookup&) {
        if (!v.is_number()) return false;
        static_cast<C&>(comp).*member = v.get<N>();
        return true;
    };
}

// Takes JSON true and false alone; 0 and 1 are refused, not converted.
template <class C>
Field BoolField(bool C::*member) {
    return [member](Component& comp, const nlohmann::json& v, const AssetLookup&) {
        if (!v.is_boolean()) return false;
        static_cast<C&>(comp).*member = v.get<bool>();
        return true;
    };
}

// An enumeration stored as its number, 0..maxValue.
template <class C, class E>
Field EnumField(E C::*member, int maxValue) {
    return [member, maxValue](Component& comp, const nlohmann::json& v, const AssetLookup&) {
        if (!v.is_number_integer()) return false;
        int n = v.get<int>();
        if (n < 0 || n > maxValue) return false;
        static_cast<C&>(comp).*member = static_cast<E>(n);
        return true;
    };
}

// An empty lookup, an unresolved name and an asset of another type all end as a null pointer here,
// and the old sprite stays. The field receives the raw pointer, so the setter adds no shared_ptr
// owner beyond its own call.
template <class C>
Field SpriteField(Ref<Sprite> C::*member) {
    return [member](Component& comp, const nlohmann::json& v, const AssetLookup& lookup) {
        if (!v.is_string()) return false;
        auto s = lookup ? std::dynamic_pointer_cast<Sprite>(lookup(v.get<std::string>())) : nullptr;
        if (!s) return false;
        static_cast<C&>(comp).*member = s.get();
        return true;
    };
}

}  // namespace

void RegisterBuiltinComponentsForData() {
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::Register<Image>("Image", {{"sprite", SpriteField(&Image::sprite)},
                                                 {"color", ColorField(&Image::color)},
                                                 {"fillAmount", NumberField(&Image::fillAmount)},
                                                 {"raycastTarget", BoolField(&Image::raycastTarget)},
                                                 {"type", EnumField(&Image::type, 3)},
                                                 {"fillMethod", EnumField(&Image::fillMethod, 4)},
                                                 {"fillOrigin", NumberField(&Image::fillOrigin)},
                                                 {"preserveAspect", BoolField(&Image::preserveAspect)}});
    ComponentRegistry::Register<Canvas>("Canvas", {{"sortingOrder", NumberField(&Canvas::sortingOrder)},
                                                   {"overrideSorting", BoolField(&Canvas::overrideSorting)},
                                                   {"renderMode", EnumField(&Canvas::renderMode, 2)}});
    ComponentRegistry::Register<CanvasScaler>(
        "CanvasScaler",
        {{"uiScaleMode", EnumField(&CanvasScaler::uiScaleMode, 1)},
         {"scaleFactor", NumberField(&CanvasScaler::scaleFactor)},
         {"matchWidthOrHeight", NumberField(&CanvasScaler::matchWidthOrHeight)},
         {"referenceResolution", [](Component& c, const nlohmann::json& v, const AssetLookup&) {
              if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
              static_cast<CanvasScaler&>(c).referenceResolution = {v[0].get<float>(), v[1].get<float>()};
              return true;
          }}});
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster", {});
    ComponentRegistry::Register<RectMask2D>("RectMask2D", {});
    ComponentRegistry::Register<Button>("Button", {{"interactable", BoolField(&Button::interactable)}});
    ComponentRegistry::Register<Text>("Text", {{"text",
                                                [](Component& c, const nlohmann::json& v, const AssetLookup&) {
                                                    if (!v.is_string()) return false;
                                                    static_cast<Text&>(c).text = v.get<std::string>();
                                                    return true;
                                                }},
                                               {"fontSize", NumberField(&Text::fontSize)},
                                               {"color", ColorField(&Text::color)},
                                               {"alignment", EnumField(&Text::alignment, 8)}});
    ComponentRegistry::Register<SpriteRenderer>(
        "SpriteRenderer", {{"sprite", SpriteField(&SpriteRenderer::sprite)},
                           {"color", ColorField(&SpriteRenderer::color)},
                           {"sortingOrder", NumberField(&SpriteRenderer::sortingOrder)},
                           {"material", [](Component& c, const nlohmann::json& v, const AssetLookup& lookup) {
                                if (!v.is_string() || !lookup) return false;
                                auto m = std::dynamic_pointer_cast<Material>(lookup(v.get<std::string>()));
                                if (!m) return false;
                                static_cast<SpriteRenderer&>(c).SetSharedMaterial(m);
                                return true;
                            }}});
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup",
                                             {{"alpha", NumberField(&CanvasGroup::alpha)},
                                              {"interactable", BoolField(&CanvasGroup::interactable)},
                                              {"blocksRaycasts", BoolField(&CanvasGroup::blocksRaycasts)}});
}

}  // namespace vorn
