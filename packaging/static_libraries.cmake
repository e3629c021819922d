# Run at configure time: the libraries that are linked into the static tool,
# as this machine has them. For each one, the Debian package that holds the
# archive and its source package and version (Built-Using, copyright), so the
# packages name exactly what was linked. Sets, in the caller's scope:
#   TOV_LINKED_LIBRARIES  names of the libraries found, e.g. "Nettle;GMP"
#   TOV_LINKED_<name>_SOURCE   "nettle (= 3.8.1-2)", or "" off Debian
#   TOV_BUILT_USING       the Built-Using field: each source once, sorted
#
# A library: its name, the archive (or the compiler's name for it), the
# holders of its copyright and its licence, as Debian's copyright files give
# them.
set(tov_static_libraries
  "Nettle|${TOV_NETTLE_LIBRARY}|Niels Möller and others|LGPL-3+ or GPL-2+"
  "GMP|${TOV_GMP_LIBRARY}|Free Software Foundation, Inc.|LGPL-3+ or GPL-2+")
if(TOV_STATIC_PIE)
  list(APPEND tov_static_libraries
    "glibc|libc.a|Free Software Foundation, Inc. and others|LGPL-2.1+"
    "libstdc++|libstdc++.a|Free Software Foundation, Inc.|GPL-3+ with GCC-exception-3.1 exception"
    "libgcc|libgcc_eh.a|Free Software Foundation, Inc.|GPL-3+ with GCC-exception-3.1 exception")
endif()

find_program(TOV_DPKG_QUERY dpkg-query)
# A library upgraded after configuring is named anew: dpkg keeps the
# package's own file times, so only its database tells.
if(TOV_DPKG_QUERY AND EXISTS /var/lib/dpkg/status)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS /var/lib/dpkg/status)
endif()
set(TOV_LINKED_LIBRARIES)
set(built_using)
foreach(entry IN LISTS tov_static_libraries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 archive)
  if(NOT archive MATCHES "\\.a$")
    continue()  # linked dynamically: the host provides it
  endif()
  if(NOT IS_ABSOLUTE "${archive}")
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" "-print-file-name=${archive}"
      OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  file(REAL_PATH "${archive}" archive)
  list(APPEND TOV_LINKED_LIBRARIES "${name}")
  list(GET entry 2 TOV_LINKED_${name}_COPYRIGHT)
  list(GET entry 3 TOV_LINKED_${name}_LICENSE)
  set(TOV_LINKED_${name}_SOURCE "")
  if(TOV_DPKG_QUERY)
    execute_process(COMMAND "${TOV_DPKG_QUERY}" --search "${archive}"
      OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
    string(REGEX REPLACE ":[^:]*$" "" owner "${owner}")
    if(status EQUAL 0 AND NOT owner MATCHES "[,\n]")
      execute_process(COMMAND "${TOV_DPKG_QUERY}" --show
        "--showformat=\${source:Package} (= \${source:Version})" "${owner}"
        OUTPUT_VARIABLE source RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND source MATCHES "^[a-z0-9.+-]+ \\(= [^)\n]+\\)$")
        set(TOV_LINKED_${name}_SOURCE "${source}")
        list(APPEND built_using "${source}")
      endif()
    endif()
  endif()
  if(TOV_LINKED_${name}_SOURCE STREQUAL "")
    message(WARNING "No Debian package holds ${archive} (${name}): the packages "
      "cannot name the version linked into the tool.")
  endif()
endforeach()
list(REMOVE_DUPLICATES built_using)
list(SORT built_using)
string(REPLACE ";" ", " TOV_BUILT_USING "${built_using}")
