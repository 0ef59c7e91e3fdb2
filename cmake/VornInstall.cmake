# `cmake --install`: the public headers, the shell library, vorn-host,
# vorn-pack and the CMake package (`find_package(vorn)`, with
# vorn_add_game_module() and vorn_export_shell()).
include(CMakePackageConfigHelpers)

set(VORN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorn)
file(STRINGS ${CMAKE_SOURCE_DIR}/include/vorn/code/code_module.h VORN_MODULE_API_VERSION
  REGEX "constexpr int kModuleApiVersion = [0-9]+;")
string(REGEX REPLACE ".*= ([0-9]+);.*" "\\1" VORN_MODULE_API_VERSION "${VORN_MODULE_API_VERSION}")

# The pkg-config modules behind vorn_deps, found again by the package config.
get_target_property(deps vorn_deps INTERFACE_LINK_LIBRARIES)
set(VORN_SHELL_PKGS "")
foreach(d ${deps})
  if(d MATCHES "^PkgConfig::(.+)$")
    list(APPEND VORN_SHELL_PKGS "${CMAKE_MATCH_1}:${VORN_PKG_MODULE_${CMAKE_MATCH_1}}")
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/vorn DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
set_target_properties(vorn_deps PROPERTIES EXPORT_NAME deps)
install(TARGETS vorn vorn_headers vorn_deps EXPORT vornTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vorn-host vorn-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT vornTargets NAMESPACE vorn:: FILE vornTargets.cmake DESTINATION ${VORN_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vornConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/vornConfig.cmake INSTALL_DESTINATION ${VORN_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/vornConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/vornConfig.cmake ${CMAKE_BINARY_DIR}/cmake/vornConfigVersion.cmake
  ${CMAKE_SOURCE_DIR}/cmake/VornModule.cmake DESTINATION ${VORN_INSTALL_CMAKEDIR})
