# Build settings compiled into the tool. Tests and benchmarks rely on these names.

set(TOV_TRUSTED_PATH "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
    CACHE STRING "Directories, separated by ':', in which sudo and the interpreter are looked up")
set(TOV_HELPER_SIGN_HEX_FILE "" CACHE FILEPATH "File holding the helper script's signature as hexadecimal text")
set(TOV_PUBLIC_KEY_FILE "" CACHE FILEPATH "File holding the PEM public key that verifies the helper script")
option(TOV_HELPER_STRICT_STAGING
  "Open the helper script only through directories that root alone can change" ON)
option(TOV_AUDIT_LOG
  "Record in the system log (authpriv) who ran which program as root, and how it ended" ON)
option(TOV_WERROR "Treat compiler warnings as errors" OFF)

# Every entry of a trusted search path must be an absolute directory: a relative
# one would make the program that runs as root depend on the caller's working
# directory.
function(tov_check_trusted_path value)
  if(value STREQUAL "")
    message(FATAL_ERROR "TOV_TRUSTED_PATH is empty: it must list absolute directories separated by ':'")
  endif()
  string(REPLACE ":" ";" entries "${value}")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^/")
      message(FATAL_ERROR "TOV_TRUSTED_PATH entry '${entry}' is not an absolute directory (value: '${value}')")
    endif()
  endforeach()
endfunction()

tov_check_trusted_path("${TOV_TRUSTED_PATH}")

foreach(setting TOV_HELPER_SIGN_HEX_FILE TOV_PUBLIC_KEY_FILE)
  if(${setting} AND NOT EXISTS "${${setting}}")
    message(FATAL_ERROR "${setting} names '${${setting}}', which does not exist")
  endif()
endforeach()
# What the installed tool makes of the helper script, for the warnings of
# the configure and install steps: a file not given is built in as its
# placeholder (the tool's own rule is in tov_helper_sign.h).
if(NOT TOV_HELPER_SIGN_HEX_FILE AND NOT TOV_PUBLIC_KEY_FILE)
  set(TOV_HELPER_SIGNATURE placeholder)
elseif(NOT TOV_HELPER_SIGN_HEX_FILE OR NOT TOV_PUBLIC_KEY_FILE)
  set(TOV_HELPER_SIGNATURE incomplete)
else()
  set(TOV_HELPER_SIGNATURE real)
endif()
if(TOV_HELPER_SIGNATURE STREQUAL "placeholder")
  message(WARNING
    "TOV_HELPER_SIGN_HEX_FILE and TOV_PUBLIC_KEY_FILE are not set: this build carries "
    "placeholders and runs the helper script UNVERIFIED. Set both for a release build.")
elseif(TOV_HELPER_SIGNATURE STREQUAL "incomplete")
  message(WARNING "Only one of TOV_HELPER_SIGN_HEX_FILE and TOV_PUBLIC_KEY_FILE is set: "
    "this build refuses every helper script.")
endif()
if(NOT TOV_HELPER_STRICT_STAGING)
  message(WARNING
    "TOV_HELPER_STRICT_STAGING is OFF: tov_helper verifies and runs the script by path. "
    "Installed set-user-id, this lets every caller run code of its own as root (it can "
    "stage a verified script in a directory of its own, beside modules of its own, or swap "
    "the file after the check).")
endif()
