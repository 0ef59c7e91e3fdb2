# Third-party libraries, all from Debian packages. Each missing one stops the
# configure step with the name of the package that provides it.
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config' (or run ./dev setup)")
endif()

macro(vorn_require_pkg var module debpkg)
  set(VORN_PKG_MODULE_${var} ${module})  # the installed package config finds it again by this name
  pkg_check_modules(${var} QUIET IMPORTED_TARGET ${module})
  if(NOT ${var}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package '${debpkg}' (or run ./dev setup)")
  endif()
endmacro()

vorn_require_pkg(CURL libcurl libcurl4-openssl-dev)
vorn_require_pkg(LIBZIP libzip libzip-dev)
vorn_require_pkg(SQLITE3 sqlite3 libsqlite3-dev)
vorn_require_pkg(OPENSSL openssl libssl-dev)
vorn_require_pkg(UUID uuid uuid-dev)
vorn_require_pkg(PNG libpng libpng-dev)
vorn_require_pkg(JPEG libjpeg libjpeg-dev)
vorn_require_pkg(SNDFILE sndfile libsndfile1-dev)
vorn_require_pkg(PUGIXML pugixml libpugixml-dev)
vorn_require_pkg(BOX2D box2d libbox2d-dev)
# Rendering: GL ES 3 through EGL (Mesa), FreeType text, the SDL2 window and sound output.
# SDL2, like FFmpeg below, is a compile-time dependency only: it is loaded at the first
# window or sound output (src/platform/window/sdl_api.cpp).
vorn_require_pkg(EGL egl libegl-dev)
vorn_require_pkg(GLESV2 glesv2 libgles-dev)
vorn_require_pkg(FREETYPE freetype2 libfreetype-dev)
vorn_require_pkg(SDL2 sdl2 libsdl2-dev)
# Video: FFmpeg (used only inside src/platform/video/). Its headers are a compile-time
# dependency; the libraries are not linked but loaded at the first video
# (src/platform/video/ffmpeg_api.cpp), since they and theirs are most of the shared
# objects a program would map at start. The Debian -dev packages pull the runtime ones.
vorn_require_pkg(AVFORMAT libavformat libavformat-dev)
vorn_require_pkg(AVCODEC libavcodec libavcodec-dev)
vorn_require_pkg(AVUTIL libavutil libavutil-dev)
vorn_require_pkg(SWSCALE libswscale libswscale-dev)
vorn_require_pkg(SWRESAMPLE libswresample libswresample-dev)

find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND)
  message(FATAL_ERROR "nlohmann_json not found: install the Debian package 'nlohmann-json3-dev' (or run ./dev setup)")
endif()
find_package(Threads REQUIRED)

add_library(vorn_deps INTERFACE)
target_link_libraries(vorn_deps INTERFACE
  PkgConfig::CURL PkgConfig::LIBZIP PkgConfig::SQLITE3 PkgConfig::OPENSSL PkgConfig::UUID
  PkgConfig::PNG PkgConfig::JPEG PkgConfig::SNDFILE PkgConfig::PUGIXML PkgConfig::BOX2D
  PkgConfig::EGL PkgConfig::GLESV2 PkgConfig::FREETYPE
  nlohmann_json::nlohmann_json Threads::Threads ${CMAKE_DL_LIBS})

# The include directories and flags of the libraries loaded at first use (FFmpeg, SDL2),
# without the libraries, for libvorn's own build.
add_library(vorn_loaded_headers INTERFACE)
foreach(m AVFORMAT AVCODEC AVUTIL SWSCALE SWRESAMPLE SDL2)
  target_include_directories(vorn_loaded_headers INTERFACE ${${m}_INCLUDE_DIRS})
  target_compile_options(vorn_loaded_headers INTERFACE ${${m}_CFLAGS_OTHER})
endforeach()

# Crash reports: backtraces symbolised through backward-cpp (header only) and libdw.
vorn_require_pkg(LIBDW libdw libdw-dev)
if(NOT EXISTS /usr/include/backward.hpp)
  message(FATAL_ERROR "backward.hpp not found: install the Debian package 'libbackward-cpp-dev' (or run ./dev setup)")
endif()
target_link_libraries(vorn_deps INTERFACE PkgConfig::LIBDW)
