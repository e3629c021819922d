# The RPM: rpm itself gives the tool its owner, group and mode from the file
# list; the post-install step creates the group (see rpm_post.in). Its
# licence texts are %license files; it owns none of the directories that
# the system or the shells own. Included from packaging/CMakeLists.txt,
# after packages.cmake.
set(CPACK_RPM_PACKAGE_NAME "${TOV_PACKAGE_NAME}")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE "${TOV_PACKAGE_RELEASE}")
set(CPACK_RPM_PACKAGE_LICENSE "${TOV_PACKAGE_CONTENT_LICENSE}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_REQUIRES "sudo")
# The tool's paths are compiled in (its trusted search path, the helper's
# default work directory): installed elsewhere it would not find them.
set(CPACK_PACKAGE_RELOCATABLE OFF)
configure_file(rpm_post.in "${CMAKE_CURRENT_BINARY_DIR}/rpm/post" @ONLY)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE "${CMAKE_CURRENT_BINARY_DIR}/rpm/post")
set(CPACK_RPM_USER_FILELIST "%attr(4750, root, ${TOV_INSTALL_GROUP}) ${TOV_PACKAGE_TOOL}")
file(GLOB notices RELATIVE "${TOV_NOTICES_DIR}" "${TOV_NOTICES_DIR}/*")
foreach(notice IN LISTS notices)
  list(APPEND CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/${CPACK_RPM_PACKAGE_NAME}/${notice}")
endforeach()
foreach(doc IN LISTS tov_docs tov_doc_programs)
  list(APPEND CPACK_RPM_USER_FILELIST "%doc ${CPACK_PACKAGING_INSTALL_PREFIX}/${tov_doc_dir}/${doc}")
endforeach()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/man /usr/share/man/man1 /usr/share/licenses /usr/share/doc
  /usr/share/bash-completion /usr/share/bash-completion/completions
  /usr/share/zsh /usr/share/zsh/site-functions
  /usr/share/fish /usr/share/fish/vendor_completions.d)
# CPack has no variable for the Packager tag: rpmbuild takes it from the
# macro. The same source gives the same RPM: no build host, and every time in
# it (the build time, each file's) is SOURCE_DATE_EPOCH, as in the .deb.
# The weak dependencies, the RPM's counterparts of the .deb's Recommends
# and Suggests, are written as tags here too: CPack 3.25 has no variable for
# Recommends, and drops its Suggests, taking rpmbuild for one without weak
# dependencies.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${TOV_PACKAGE_MAINTAINER}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
Recommends: python3
Suggests: /usr/bin/python")
# A static-PIE tool needs nothing of the host's libraries or loader, so rpm
# derives no requirement from it. Left to itself, rpm's ELF dependency
# generator (elfdeps) requires rtld(GNU_HASH) of any executable file with a
# .gnu.hash section and no .hash: the linker writes one, 28 bytes over an
# empty dynamic symbol table, for the dynamic section that start-up code
# relocates the tool by; no loader ever reads it. A dynamically linked tool
# keeps its generated requirements (its libraries, the loader). The path is
# a regular expression to rpm: a "." in it would match any character, which
# at worst names the same file.
if(TOV_STATIC_PIE)
  string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "\n%define __requires_exclude_from ^${TOV_PACKAGE_TOOL}$")
endif()

if(BUILD_TESTING)
  add_test(NAME packaging_rpm
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/rpm_test.sh" "${CMAKE_BINARY_DIR}" "${TOV_INSTALL_GROUP}"
      "${TOV_PACKAGE_TOOL}")
  # cpack installs this build tree into a staging directory.
  set_tests_properties(packaging_rpm PROPERTIES
    LABELS packaging
    RESOURCE_LOCK tov_build_install
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
