# Compile and link options shared by every target of the project.
add_library(tov_options INTERFACE)
target_compile_options(tov_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
  -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations)
if(TOV_WERROR)
  target_compile_options(tov_options INTERFACE -Werror)
endif()
target_include_directories(tov_options INTERFACE "${PROJECT_SOURCE_DIR}")

# What a distribution expects of a set-user-id binary. Sanitizer builds leave
# out the options that clash with the sanitizer runtime.
option(TOV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Indirect branch tracking and the shadow stack (x86 IBT and SHSTK): every
# object we build carries the property. The linker marks the binary only when
# every object linked into it does, which the static C library, GMP and
# Nettle of a distribution may not (tools/check_hardening.sh names them).
# Only x86 compilers know the flag.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection TOV_HAVE_CF_PROTECTION)
set(tov_cf_protection)
if(TOV_HAVE_CF_PROTECTION)
  set(tov_cf_protection -fcf-protection)
endif()
target_compile_options(tov_options INTERFACE
  -fstack-protector-strong -fstack-clash-protection ${tov_cf_protection}
  -D_GLIBCXX_ASSERTIONS
  $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
target_link_options(tov_options INTERFACE
  -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
if(TOV_SANITIZE)
  # GCC's flow analysis gives false "may be used uninitialized" warnings on
  # the library's std::function and std::regex when instrumented.
  target_compile_options(tov_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -Wno-maybe-uninitialized)
  target_link_options(tov_options INTERFACE -fsanitize=address,undefined)
endif()

# The tool is linked as a static PIE: no dynamic loader, no symbol
# relocation at start-up, and nothing the loader's environment variables
# could inject into a set-user-id process. Sanitizer builds need the dynamic
# runtime.
if(TOV_SANITIZE)
  set(TOV_STATIC_PIE OFF)
else()
  option(TOV_STATIC_PIE "Link the tool as a static position-independent executable" ON)
endif()

# DT_RELR packs the static-PIE tool's relative relocations into a bitmap:
# the table that the start-up code walks shrinks to a few hundred bytes, and
# no longer takes its place in the memory of every process. Used only where the C
# library's start-up code applies it: the check runs a static-PIE program
# whose pointer table would be wrong if the relocations had been skipped.
if(TOV_STATIC_PIE)
  include(CheckCSourceRuns)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  check_c_source_runs([=[
    static const char word[] = "relocated";
    static const char* const table[] = {word, word + 1};
    int main(int argc, char** argv) {
      (void)argv;
      const char* const* volatile t = table;  /* keeps the loads from being folded */
      return t[argc - 1] == word + (argc - 1) ? 0 : 1;
    }
  ]=] TOV_HAVE_STATIC_RELR)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
# SHA-256 and the RSA public operation: Nettle and GMP, linked in part (only
# the objects used), with no configuration file, provider tables or
# network code coming along. Static archives for the static-PIE tool.
if(TOV_STATIC_PIE)
  set(tov_lib_names libnettle.a nettle)
  set(tov_gmp_names libgmp.a gmp)
else()
  set(tov_lib_names nettle)
  set(tov_gmp_names gmp)
endif()
find_path(TOV_NETTLE_INCLUDE_DIR nettle/sha2.h)
find_library(TOV_NETTLE_LIBRARY NAMES ${tov_lib_names})
find_path(TOV_GMP_INCLUDE_DIR gmp.h)
find_library(TOV_GMP_LIBRARY NAMES ${tov_gmp_names})
foreach(var TOV_NETTLE_INCLUDE_DIR TOV_NETTLE_LIBRARY TOV_GMP_INCLUDE_DIR TOV_GMP_LIBRARY)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not found: install nettle-dev and libgmp-dev")
  endif()
endforeach()

# libcrypto is a reference in the tests, the fuzz targets and the tools
# that sign; never part of the tool.
if(BUILD_TESTING OR TOV_FUZZ)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
endif()

# tov_project_archives(TARGET OUT): what the project compiled into TARGET,
# directly or through the libraries it links: its static libraries' archives
# and its object libraries' objects, as generator expressions. The hardening
# check reads our compiler flags off them; libraries from outside (Nettle,
# GMP: file names, not targets) are left out.
function(tov_project_archives target out)
  set(found)
  set(seen ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found "$<TARGET_FILE:${current}>")
    elseif(type STREQUAL "OBJECT_LIBRARY")
      list(APPEND found "$<TARGET_OBJECTS:${current}>")
    endif()
    foreach(link IN LISTS links)
      if(TARGET "${link}" AND NOT link IN_LIST seen)
        list(APPEND seen "${link}")
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
