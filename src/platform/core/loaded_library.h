#pragma once
// Libraries loaded at first use instead of linked (FFmpeg, SDL2): dlopen() and
// dlsym() with each failure named, and the process-wide table of a library's
// functions, loaded once from whichever thread asks first.
#include <dlfcn.h>

#include <string>

namespace vorn {

// dlopen() of `soname`, kept for the process; null with "cannot load WHAT (soname): reason".
inline void* OpenLibrary(const std::string& soname, const std::string& what, std::string& error) {
    void* lib = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        error = "cannot load " + what + " (" + soname + "): " + (why ? why : "unknown error");
    }
    return lib;
}

// `out` = the function `name` of `lib`; false with "cannot find NAME in SONAME: reason".
template <typename F>
bool ResolveFunction(void* lib, const std::string& soname, const char* name, F& out, std::string& error) {
    dlerror();
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (out) return true;
    const char* why = dlerror();
    error = std::string("cannot find ") + name + " in " + soname + ": " + (why ? why : "the symbol is null");
    return false;
}

// The table `load(api, error)` fills, loaded at the first call and the same answer after:
// null with the reason in `error` when the load failed. Call it from one function per table.
template <typename Api, typename Load>
const Api* LoadOnce(Load load, std::string* error) {
    struct Loaded {
        Api api;
        std::string error;
        bool ok = false;
    };
    static const Loaded loaded = [&] {
        Loaded l;
        l.ok = load(l.api, l.error);
        return l;
    }();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace vorn
