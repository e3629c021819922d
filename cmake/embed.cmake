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
  set(${out} "{\"${escaped}\", ${len}}" PARENT_SCOPE)
endfunction()

escape_bytes("${TRUSTED_PATH}" FALSE trusted)
if(HEX_FILE)
  escape_bytes("${HEX_FILE}" TRUE hex)
else()
  escape_bytes("TEMPLATE" FALSE hex)
endif()
if(KEY_FILE)
  escape_bytes("${KEY_FILE}" TRUE key)
else()
  escape_bytes("KEY" FALSE key)
endif()

if(STRICT_STAGING)
  set(strict true)
else()
  set(strict false)
endif()

set(content "// Generated at build time from the build settings; do not edit.
#pragma once
#include <string_view>

namespace tov_build {
inline constexpr std::string_view TRUSTED_PATH${trusted};
inline constexpr std::string_view HELPER_SIGN_HEX_RAW${hex};
inline constexpr std::string_view PUBLIC_KEY_RAW${key};
inline constexpr bool STRICT_STAGING = ${strict};
}  // namespace tov_build
")
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${content}" @ONLY)
