#pragma once
// GLSL ES 3.0 programs by name. A material's shader name picks one. The vertex
// stage receives `in vec3 a_position; in vec2 a_texcoord; in vec4 a_color;`
// and `uniform mat4 vorn_MVP;`; every other uniform is filled from the
// material by its name (float, vec4 colour, sampler2D texture). A sampler
// whose slot is empty samples white. The built-in shaders are listed in
// docs/rendering.md. A program that does not compile logs the compiler's text
// and draws nothing.
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API Shader {
public:
    struct Source {
        std::string vertex, fragment;
    };
    // Registers (or replaces) a program on the current engine.
    static void Register(const std::string& name, std::string vertexSource, std::string fragmentSource);
    // True for a built-in or registered name.
    static bool Exists(const std::string& name);
    // The sources of a name (registered first, then built-in); null when unknown.
    static const Source* Find(const std::string& name);
    // The built-in names.
    static std::vector<std::string> BuiltInNames();
};

}  // namespace vorn
