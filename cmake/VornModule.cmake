# Game code modules and the programs that load them. Used in this tree and,
# installed, by `find_package(vorn)`.
#
# A module is a shared library built against the shell's public headers
# (`vorn::headers`); its undefined symbols resolve against the program that
# loads it, which links the shell library whole and exports its public API
# (`vorn_export_shell`).

# Links the whole shell library into an executable and exports what the
# library marks VORN_API, so that the modules it loads find it.
function(vorn_export_shell target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:vorn::shell>" "LINKER:--no-whole-archive")
endfunction()

# vorn_add_game_module(NAME SOURCES...): a game code module. The file it
# builds (NAME.so, no "lib" prefix) is the "GameLogic.dll.bytes" that
# `vorn-pack sign` signs and the shell loads.
function(vorn_add_game_module target)
  add_library(${target} MODULE ${ARGN})
  target_link_libraries(${target} PRIVATE vorn::headers)
  set_target_properties(${target} PROPERTIES PREFIX "" POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
  target_compile_features(${target} PRIVATE cxx_std_20)
  if(TARGET vorn_warnings)
    target_link_libraries(${target} PRIVATE vorn_warnings)
  endif()
endfunction()
