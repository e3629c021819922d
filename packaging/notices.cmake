# Run at configure time, after static_libraries.cmake: writes into
# TOV_NOTICES_DIR what both packages ship about licences.
#   copyright   Debian's machine-readable copyright file: this project's
#               licence, and for the tool each linked library's, with the
#               version linked
#   LICENSE     this project's licence text (TOV_PACKAGE_LICENSE_FILE)
#   GPL-2 ...   the texts of the libraries' licences, copied from this
#               machine (/usr/share/common-licenses), and GCC's runtime
#               library exception from GCC's own copyright file
set(common_licenses /usr/share/common-licenses)
set(license_texts)
foreach(name IN LISTS TOV_LINKED_LIBRARIES)
  string(REGEX MATCHALL "L?GPL-[0-9.]+" used "${TOV_LINKED_${name}_LICENSE}")
  list(APPEND license_texts ${used})
endforeach()
list(REMOVE_DUPLICATES license_texts)
list(SORT license_texts)
file(REMOVE_RECURSE "${TOV_NOTICES_DIR}")
file(MAKE_DIRECTORY "${TOV_NOTICES_DIR}")
file(COPY_FILE "${TOV_PACKAGE_LICENSE_FILE}" "${TOV_NOTICES_DIR}/LICENSE")
# A host without Debian's texts (an RPM-based one) builds all the same; the
# packages then lack them, which the Debian package's lint test refuses.
foreach(text IN LISTS license_texts)
  if(NOT EXISTS "${common_licenses}/${text}")
    message(WARNING "${common_licenses}/${text} not found: the packages will lack "
      "the text of ${text} (Debian package base-files)")
    continue()
  endif()
  file(COPY_FILE "${common_licenses}/${text}" "${TOV_NOTICES_DIR}/${text}")
endforeach()

# GCC's exception is no common licence: Debian's GCC packages carry it in
# their copyright file, in the base package of the GCC whose libstdc++ was
# linked (whatever compiler linked it).
set(exception_text "")
if(TOV_LINKED_LIBRARIES MATCHES "libstdc\\+\\+|libgcc")
  string(REGEX MATCH "^gcc-[0-9]+" gcc_package "${TOV_LINKED_libstdc++_SOURCE}")
  if(gcc_package STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
    set(gcc_package "gcc-${gcc_major}")
  endif()
  set(gcc_copyright "/usr/share/doc/${gcc_package}-base/copyright")
  if(NOT gcc_package STREQUAL "" AND EXISTS "${gcc_copyright}")
    file(READ "${gcc_copyright}" gcc_notice)
    string(REGEX MATCH "GCC RUNTIME LIBRARY EXCEPTION.*requirements of the license of GCC\\."
      exception_text "${gcc_notice}")
  endif()
  if(exception_text STREQUAL "")
    message(WARNING "GCC's runtime library exception not found in ${gcc_copyright}: "
      "the packages will lack it (Debian package ${gcc_package}-base)")
  else()
    file(WRITE "${TOV_NOTICES_DIR}/GCC-exception-3.1" "${exception_text}\n")
  endif()
endif()

# as_field_text TEXT VAR: TEXT as the continuation lines of a field: each
# line indented by one space, an empty one written " .".
function(as_field_text text var)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n [ \t]*(\n|$)" "\n .\\1" text "${text}")
  string(REGEX REPLACE "\n [ \t]*(\n|$)" "\n .\\1" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${TOV_PACKAGE_LICENSE_FILE}" project_license_text)
as_field_text("${project_license_text}" project_license_text)
set(binary_holders "${TOV_PACKAGE_COPYRIGHT}")
set(binary_license "${TOV_PACKAGE_LICENSE}")
set(linked "")
# Libraries of one licence (or one holder) name it once.
set(linked_licenses)
foreach(name IN LISTS TOV_LINKED_LIBRARIES)
  string(APPEND binary_holders "\n           ${TOV_LINKED_${name}_COPYRIGHT}")
  list(APPEND linked_licenses "${TOV_LINKED_${name}_LICENSE}")
  set(source "${TOV_LINKED_${name}_SOURCE}")
  if(source STREQUAL "")
    set(source "version unknown")
  else()
    set(source "Debian source package ${source}")
  endif()
  string(APPEND linked "\n  ${name}, ${source}: ${TOV_LINKED_${name}_LICENSE}")
endforeach()
list(REMOVE_DUPLICATES linked_licenses)
foreach(license IN LISTS linked_licenses)
  string(APPEND binary_license " and (${license})")
endforeach()
string(REPLACE "\n" ";" holder_list "${binary_holders}")
list(REMOVE_DUPLICATES holder_list)
string(REPLACE ";" "\n" binary_holders "${holder_list}")

set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${TOV_PACKAGE_MAINTAINER}
Source: ${TOV_PACKAGE_URL}

Files: *
Copyright: ${TOV_PACKAGE_COPYRIGHT}
License: ${TOV_PACKAGE_LICENSE}
")
if(NOT linked STREQUAL "")
  string(APPEND copyright "
Files: usr/bin/tov_privileged_cmd
Copyright: ${binary_holders}
License: ${binary_license}
Comment: The tool is linked statically with these libraries, as built here:${linked}
 .
 Their sources are in those source packages. This program's source gives
 the object files and the build that links them, so that the tool can be
 relinked with changed versions of the libraries.
")
endif()
string(APPEND copyright "
License: ${TOV_PACKAGE_LICENSE}
${project_license_text}
")
foreach(text IN LISTS license_texts)
  string(REPLACE "-" " version " words "${text}")
  string(REGEX REPLACE "^GPL" "GNU General Public License" words "${words}")
  string(REGEX REPLACE "^LGPL" "GNU Lesser General Public License" words "${words}")
  set(shipped ".")
  if(EXISTS "${TOV_NOTICES_DIR}/${text}")
    set(shipped "; this package also ships it beside this\n file.")
  endif()
  string(APPEND copyright "
License: ${text}+
 This library is free software under the ${words}
 or, at your option, any later version.
 .
 On Debian systems, the complete text of the ${words}
 is in ${common_licenses}/${text}${shipped}
")
endforeach()
if(NOT exception_text STREQUAL "")
  as_field_text("${exception_text}" exception_field)
  string(APPEND copyright "
License: GCC-exception-3.1
${exception_field}
")
endif()
file(WRITE "${TOV_NOTICES_DIR}/copyright" "${copyright}")

# The licence of what the package holds, as an SPDX expression (the RPM's
# License): this project's, and each linked library's.
set(TOV_PACKAGE_CONTENT_LICENSE "${TOV_PACKAGE_LICENSE}")
foreach(spdx IN LISTS linked_licenses)
  string(REGEX REPLACE "([A-Z]+-[0-9])\\+" "\\1.0+" spdx "${spdx}")
  string(REGEX REPLACE "\\+" "-or-later" spdx "${spdx}")
  string(REPLACE " or " " OR " spdx "${spdx}")
  string(REGEX REPLACE " with ([^ ]+) exception" " WITH \\1" spdx "${spdx}")
  if(spdx MATCHES " OR ")
    set(spdx "(${spdx})")
  endif()
  string(APPEND TOV_PACKAGE_CONTENT_LICENSE " AND ${spdx}")
endforeach()
