# The Debian package: its control fields and maintainer script. dpkg unpacks
# every file as root:root; the maintainer script then gives the tool to its
# group (see postinst.in). Included from packaging/CMakeLists.txt, after
# packages.cmake.
set(CPACK_DEBIAN_PACKAGE_NAME "${TOV_PACKAGE_NAME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TOV_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Debian's rule for static linking: Built-Using names the source packages
# whose code is in the binary. CPack has no variable for the field; it
# writes Priority as the last of the fields that follow, so the field rides
# on its line.
if(NOT TOV_BUILT_USING STREQUAL "")
  string(APPEND CPACK_DEBIAN_PACKAGE_PRIORITY "\nBuilt-Using: ${TOV_BUILT_USING}")
endif()
# The tool starts every program through sudo. tov_helper needs a Python,
# which the packages recommend: python3. Its default (--py python) is the
# command named python, which Debian 12 has only with python-is-python3 (and
# Fedora and RHEL with python-unversioned-command). The packages only suggest
# that one: it changes what "python" means for every program and user of the
# host, a choice Debian leaves to the administrator (no package may depend
# on it or recommend it, Bug#973011), and --py python3 needs none of it. A
# helper started without it says which package provides python (tov_helper.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sudo")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python-is-python3")
# A static-PIE tool links no shared library, so this adds nothing then; a
# dynamically linked one gets its libraries' packages. CPack needs file(1)
# to tell them apart.
find_program(TOV_FILE_PROGRAM file)
if(TOV_FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "file(1) not found: the Debian package's Depends lists sudo only")
endif()
configure_file(postinst.in "${CMAKE_CURRENT_BINARY_DIR}/deb/postinst" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_BINARY_DIR}/deb/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(BUILD_TESTING)
  add_test(NAME packaging_deb
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/deb_test.sh" "${CMAKE_BINARY_DIR}" "${TOV_INSTALL_GROUP}"
      "${TOV_PACKAGE_TOOL}")
  # It installs the build tree, and the package on this system, so it never
  # runs beside another copy of itself.
  set_tests_properties(packaging_deb PROPERTIES
    LABELS packaging
    RESOURCE_LOCK "tov_build_install;tov_system_package"
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
