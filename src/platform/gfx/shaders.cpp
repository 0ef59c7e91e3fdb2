// The built-in shaders and the per-engine shader registry.
#include <map>

#include "platform/gfx/graphics_state.h"
#include "vorn/gfx/shader.h"

namespace vorn {
namespace {

// Vertex stage shared by all the built-ins; v_uv and v_color must keep the names and types the
// fragment stages declare. The version directive has to open the source, so the text starts right
// after the raw string's bracket.
const char* kVertex = R"(#version 300 es
in vec3 a_position;
in vec2 a_texcoord;
in vec4 a_color;
uniform mat4 vorn_MVP;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_texcoord;
    v_color = a_color;
    gl_Position = vorn_MVP * vec4(a_position, 1.0);
}
)";

// Texture x vertex colour x _Color: sprites, UI and text.
const char* kDefaultFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
)";

// Ignores both the vertex colour and _Color, so tinting has no effect with this shader.
const char* kUnlitTextureFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv); }
)";

const char* kVertexColorFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;
void main() { fragColor = v_color; }
)";

// A constant static table, so the Source pointers that Find returns from it stay valid.
const std::map<std::string, Shader::Source>& BuiltIns() {
    static const std::map<std::string, Shader::Source> table = {
        {"UI/Default", {kVertex, kDefaultFragment}},
        {"Sprites/Default", {kVertex, kDefaultFragment}},
        {"Unlit/Texture", {kVertex, kUnlitTextureFragment}},
        {"Unlit/VertexColor", {kVertex, kVertexColorFragment}},
    };
    return table;
}

}  // namespace

// Affects the current engine only, and a built-in name may be overridden. The new record is
// allocated before the old one is freed, so their addresses differ; pointers to the old record
// must not be used afterwards.
void Shader::Register(const std::string& name, std::string vertexSource, std::string fragmentSource) {
    auto& shaders = Gfx(Engine::Current()).shaders;
    // A new record (not an update in place), so devices see the change by its address.
    shaders[name] = std::make_unique<Source>(Source{std::move(vertexSource), std::move(fragmentSource)});
}

// The engine's own shaders win over built-ins. Without a current engine the built-ins are still
// found, and an unknown name gives null.
const Shader::Source* Shader::Find(const std::string& name) {
    if (Engine* e = Engine::CurrentOrNull()) {
        auto& shaders = Gfx(*e).shaders;
        auto it = shaders.find(name);
        if (it != shaders.end()) return it->second.get();
    }
    auto it = BuiltIns().find(name);
    return it == BuiltIns().end() ? nullptr : &it->second;
}

bool Shader::Exists(const std::string& name) { return Find(name) != nullptr; }

// Names come out in the map's alphabetical order, without any registered ones.
std::vector<std::string> Shader::BuiltInNames() {
    std::vector<std::string> out;
    for (auto& [name, src] : BuiltIns()) out.push_back(name);
    return out;
}

}  // namespace vorn
