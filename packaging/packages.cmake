# What the Debian package and the RPM share (`cpack -G DEB`, `cpack -G RPM`
# in the build directory): their name and documents, what they say of
# themselves, the licence notices of what is linked into the tool, and how the
# same source gives the same package. Each kind's own settings are in
# deb.cmake and rpm.cmake. Included from packaging/CMakeLists.txt.
# Both packages' name (Debian package names may not hold '_'), which is also
# the name of their documentation directory.
set(TOV_PACKAGE_NAME "tov-privileged-cmd")
set(tov_doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${TOV_PACKAGE_NAME}")
# What an administrator reads on the host: how to install, deploy and check
# the tool, and what it guarantees. Further documents (examples) get install
# rules of their own into the same directory.
set(tov_docs README.md SECURITY.md)
list(TRANSFORM tov_docs PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE tov_doc_files)
install(FILES ${tov_doc_files} DESTINATION "${tov_doc_dir}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Example configurations for collecting the records centrally.
include(examples.cmake)

# What the packages say of themselves. The defaults pass the linters but are
# no publisher's: a release sets them.
set(tov_default_maintainer "tov framework maintainers <maintainers@tov-framework.invalid>")
set(TOV_PACKAGE_MAINTAINER "${tov_default_maintainer}" CACHE STRING
    "Maintainer of the Debian package and packager of the RPM: name <address>")
# Build trees configured before hold the earlier default, root's address.
if(TOV_PACKAGE_MAINTAINER STREQUAL "tov framework maintainers <root@localhost>")
  set_property(CACHE TOV_PACKAGE_MAINTAINER PROPERTY VALUE "${tov_default_maintainer}")
endif()
set(TOV_PACKAGE_URL "https://tov-framework.invalid/tov_privileged_cmd" CACHE STRING
    "Home page named by the packages")
set(TOV_PACKAGE_COPYRIGHT "the publisher of the tov framework" CACHE STRING
    "Holder of this project's copyright, as the packages' notices name it")
set(TOV_PACKAGE_LICENSE "LicenseRef-tov-framework-proprietary" CACHE STRING
    "SPDX licence expression of this project's code")
set(TOV_PACKAGE_LICENSE_FILE "${PROJECT_SOURCE_DIR}/LICENSE" CACHE FILEPATH
    "Text of that licence, shipped in the packages")
set(TOV_PACKAGE_RELEASE "1" CACHE STRING
    "Packaging release of this version: the Debian revision and the RPM release")
# These reach the .deb's control file and the RPM's header: one line each,
# of the expected form.
foreach(check
    "TOV_PACKAGE_MAINTAINER|^[^<>%\n]+ <[^<>%@ \n]+@[^<>%@ \n]+>$"
    "TOV_PACKAGE_URL|^https?://[^ %\n]+$"
    "TOV_PACKAGE_COPYRIGHT|^[^%\n]+$"
    "TOV_PACKAGE_LICENSE|^[A-Za-z0-9.+() -]+$"
    "TOV_PACKAGE_RELEASE|^[0-9][0-9A-Za-z.+~]*$")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 name)
  list(GET check 1 form)
  if(NOT "${${name}}" MATCHES "${form}")
    message(FATAL_ERROR "${name} '${${name}}' is not of the form ${form}")
  endif()
endforeach()
if(NOT EXISTS "${TOV_PACKAGE_LICENSE_FILE}")
  message(FATAL_ERROR "TOV_PACKAGE_LICENSE_FILE names '${TOV_PACKAGE_LICENSE_FILE}', which does not exist")
endif()
include(static_libraries.cmake)
set(TOV_NOTICES_DIR "${CMAKE_CURRENT_BINARY_DIR}/notices")
include(notices.cmake)

set(CPACK_PACKAGE_NAME "tov_privileged_cmd")
set(CPACK_PACKAGE_VENDOR "tov framework")
set(CPACK_PACKAGE_CONTACT "${TOV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TOV_PACKAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Privileged operations for the tov framework's service account")
# tov_fill_paragraphs(OUT WIDTH PARAGRAPH...): the paragraphs filled into
# lines of at most WIDTH characters (a longer word stands alone), an empty
# line between two paragraphs. The packages' description holds the group's
# name, of any length up to 32: filled after it is put in, the text wraps as
# written for every group.
function(tov_fill_paragraphs out width)
  set(paragraphs)
  foreach(paragraph IN LISTS ARGN)
    string(STRIP "${paragraph}" paragraph)
    string(REGEX REPLACE "[ \n]+" ";" words "${paragraph}")
    set(filled "")
    set(line "")
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" length)
      if(line STREQUAL "")
        set(line "${word}")
      elseif(length GREATER width)
        string(APPEND filled "${line}\n")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endforeach()
    list(APPEND paragraphs "${filled}${line}")
  endforeach()
  list(JOIN paragraphs "\n\n" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# Lines of at most 76 characters: both linters want at most 80, and the .deb
# indents each by one.
set(TOV_DESCRIPTION_WIDTH 76)
tov_fill_paragraphs(CPACK_PACKAGE_DESCRIPTION ${TOV_DESCRIPTION_WIDTH}
  "tov_privileged_cmd is the one door through which the tov framework's service
   account does privileged work on its host: power control, disk and hardware
   inspection, a few file operations, kernel package removal, a pre-staging
   step, and running the framework's signed helper script."
  "It is installed set-user-id root, executable only by the group
   ${TOV_INSTALL_GROUP}. Linked statically, it needs nothing of the host but
   the kernel and sudo.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Source packages leave out git and the build directories of tools/*.sh.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_dir_regex "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "^${source_dir_regex}/build(-[^/]*)?/")
if(NOT DEFINED CPACK_GENERATOR)
  set(CPACK_GENERATOR "DEB")
endif()
# Where the packages put the tool: its maintainer scripts and file list name
# it.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(TOV_PACKAGE_TOOL "${CMAKE_INSTALL_BINDIR}/tov_privileged_cmd")
else()
  set(TOV_PACKAGE_TOOL "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tov_privileged_cmd")
endif()
# The same source gives the same package, byte for byte. CPack writes the
# members in name order, owned by root:root, files with the modes their
# install rules give them. Left to us are two modes that would carry the
# packager's umask, those of the directories created while staging
# (staged_modes.cmake) and those in the headers of the .deb's own members
# (deb_member_modes.cmake), and the time stamps: CPack takes them all from
# SOURCE_DATE_EPOCH, which is the caller's or the last commit's time
# (source_date_epoch.cmake).
# package_layout.cmake lays down what only one kind of package holds.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/package_layout.cmake"
  "${CMAKE_CURRENT_SOURCE_DIR}/staged_modes.cmake")
set(CPACK_TOV_NOTICES_DIR "${TOV_NOTICES_DIR}")
set(CPACK_TOV_LINTIAN_OVERRIDES "${CMAKE_CURRENT_SOURCE_DIR}/lintian-overrides")
set(CPACK_TOV_GZIP "${TOV_GZIP}")
set(CPACK_TOV_DOCS "${tov_docs}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/deb_member_modes.cmake")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/source_date_epoch.cmake")
set(CPACK_TOV_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
# For a tree without git history: a fixed time, the start of the epoch.
set(CPACK_TOV_FALLBACK_SOURCE_DATE_EPOCH 0)
