# Installation of the set-user-id tool: `cmake --install` and the packages
# (which cpack stages with the same rules) lay it down owned by root, group
# TOV_INSTALL_GROUP, mode 4750. Included from packaging/CMakeLists.txt.
set(TOV_INSTALL_GROUP "root" CACHE STRING
    "Group that may run the installed set-user-id tool (owner root, mode 4750)")
# The name reaches chown and the package's maintainer script: a plain group
# name only.
if(NOT TOV_INSTALL_GROUP MATCHES "^[A-Za-z_][A-Za-z0-9_.-]*$" OR TOV_INSTALL_GROUP MATCHES "^.{33}")
  message(FATAL_ERROR "TOV_INSTALL_GROUP '${TOV_INSTALL_GROUP}' is not a group name")
endif()

# The tool is run by the framework's unprivileged service account, not by an
# administrator, so it goes where user programs go (as su and sudo do), not
# to sbin.
install(TARGETS tov_privileged_cmd RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
# The group may be overridden when the install script is run by hand:
#   cmake -DTOV_INSTALL_GROUP=g -P <build>/cmake_install.cmake
install(CODE "set(TOV_INSTALLED_TOOL \"${CMAKE_INSTALL_BINDIR}/tov_privileged_cmd\")
if(NOT DEFINED TOV_INSTALL_GROUP)
  set(TOV_INSTALL_GROUP \"${TOV_INSTALL_GROUP}\")
endif()")
install(SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/install_setuid.cmake")

if(BUILD_TESTING)
  add_test(NAME packaging_install
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh" "${CMAKE_BINARY_DIR}" "${TOV_INSTALL_GROUP}")
  # It installs the build tree, as the package tests do.
  set_tests_properties(packaging_install PROPERTIES RESOURCE_LOCK tov_build_install)
endif()
