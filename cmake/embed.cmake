# Writes the header that carries one copy's build settings (run at build time
# by tov_add_tool, so files produced during the build can be embedded too).
# Every byte is written as a \x escape: no file content can end the literal.
function(escape_bytes text_or_file is_file out)
  if(is_file)
    file(READ "${text_or_file}" hex HEX)
  else()
    string(HEX "${text_or_file}" hex)
  endif()
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "std::string_view{\"${escaped}\", ${len}}" PARENT_SCOPE)
endfunction()

# A file's text, or nothing when the build names no file: what a build
# without one carries instead is decided in the code (tov_helper_sign.h).
function(file_text file out)
  if(file)
    escape_bytes("${file}" TRUE text)
    set(${out} "{${text}}" PARENT_SCOPE)
  else()
    set(${out} "{}" PARENT_SCOPE)
  endif()
endfunction()

escape_bytes("${TRUSTED_PATH}" FALSE trusted)
file_text("${HEX_FILE}" hex)
file_text("${KEY_FILE}" key)

if(STRICT_STAGING)
  set(strict true)
else()
  set(strict false)
endif()

set(content "// Generated at build time from the build settings; do not edit.
#pragma once
#include <optional>
#include <string_view>

namespace tov_build {
inline constexpr std::string_view TRUSTED_PATH = ${trusted};
inline constexpr std::optional<std::string_view> HELPER_SIGN_HEX_FILE_TEXT${hex};
inline constexpr std::optional<std::string_view> PUBLIC_KEY_FILE_TEXT${key};
inline constexpr bool STRICT_STAGING = ${strict};
}  // namespace tov_build
")
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${content}" @ONLY)
