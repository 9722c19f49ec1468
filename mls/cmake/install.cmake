# Installs the mls libraries, their headers and a CMake package, so a project
# can use the library on its own:
#   find_package(tavorinmls REQUIRED)
#   target_link_libraries(app PRIVATE tavorin::mls)
# Everything belongs to the install component `tavorin_mls`.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVORIN_MLS_VERSION 0.1.0)
set(tavorin_mls_targets mls_common mls_codec mls)
foreach(part IN LISTS mls_parts)
  list(APPEND tavorin_mls_targets mls_${part})
endforeach()

install(TARGETS ${tavorin_mls_targets}
  EXPORT tavorinmlsTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tavorin_mls
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tavorin_mls
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Only the libraries' include/ folders: their private headers and the test
# helpers stay behind.
foreach(lib IN ITEMS common codec ${mls_parts})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${lib}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT tavorin_mls)
endforeach()

set(tavorin_mls_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tavorinmls)
install(EXPORT tavorinmlsTargets
  NAMESPACE tavorin::
  DESTINATION ${tavorin_mls_cmake_dir}
  COMPONENT tavorin_mls)

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/tavorinmlsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavorinmlsConfig.cmake
  INSTALL_DESTINATION ${tavorin_mls_cmake_dir})
# 0.x: a minor version may break the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tavorinmlsConfigVersion.cmake
  VERSION ${TAVORIN_MLS_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/tavorinmlsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tavorinmlsConfigVersion.cmake
  DESTINATION ${tavorin_mls_cmake_dir}
  COMPONENT tavorin_mls)
