# Game code modules are shared libraries built against the shell's headers;
# their undefined symbols resolve against the shell that loads them. A program
# that loads modules therefore carries the whole shell library and exports it.
function(vorn_export_shell target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:vorn>" "LINKER:--no-whole-archive")
endfunction()

function(vorn_add_game_module target)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json vorn_warnings)
  set_target_properties(${target} PROPERTIES PREFIX "" POSITION_INDEPENDENT_CODE ON)
  add_dependencies(${target} vorn)
endfunction()
