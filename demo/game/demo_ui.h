#pragma once
// Laying out the demo's UI from code: an object at a position (from its
// parent's centre) with a size, and a centred label on one.
#include <string>

#include "vorn/core/engine.h"
#include "vorn/ui/text.h"

namespace demo {

inline vorn::GameObject* Ui(vorn::Engine& e, const std::string& name, vorn::Transform* parent, vorn::Vector2 pos,
                            vorn::Vector2 size) {
    vorn::GameObject* go = e.CreateObject(name, parent, true);
    go->transform()->SetLocalPosition({pos.x, pos.y, 0});
    go->rectTransform()->sizeDelta = size;
    return go;
}

inline vorn::Text* Label(vorn::Engine& e, const std::string& name, vorn::Transform* parent, vorn::Vector2 pos,
                         vorn::Vector2 size, const std::string& text, int fontSize, vorn::Color colour) {
    auto* t = Ui(e, name, parent, pos, size)->AddComponent<vorn::Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = vorn::TextAnchor::MiddleCenter;
    t->color = colour;
    t->raycastTarget = false;
    return t;
}

}  // namespace demo
