# tov_add_tool(NAME OUTPUT_DIR dir TRUSTED_PATH path
#              [HELPER_SIGN_HEX_FILE file] [PUBLIC_KEY_FILE file] [LAX_STAGING]
#              [DEPENDS targets...])
#
# Builds one copy of the tool, <dir>/tov_privileged_cmd, with its own build
# settings. The settings live in one small translation unit compiled for each
# copy (NAME_settings, commands::BuiltInSettings), which main hands to the
# command tree as a value; so tests can build copies with a stand-in sudo on
# their trusted search path or with a key of their own, from the same code.
set(TOV_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed.cmake")

function(tov_add_tool name)
  cmake_parse_arguments(arg "LAX_STAGING" "OUTPUT_DIR;TRUSTED_PATH;HELPER_SIGN_HEX_FILE;PUBLIC_KEY_FILE" "DEPENDS" ${ARGN})
  tov_check_trusted_path("${arg_TRUSTED_PATH}")
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/${name}_gen")
  set(header "${gen}/tov_build_settings.h")
  set(inputs)
  foreach(file IN ITEMS "${arg_HELPER_SIGN_HEX_FILE}" "${arg_PUBLIC_KEY_FILE}")
    if(file)
      list(APPEND inputs "${file}")
    endif()
  endforeach()
  set(check_key)
  if(arg_PUBLIC_KEY_FILE)
    set(check_key COMMAND tov_check_release_key "${arg_PUBLIC_KEY_FILE}")
  endif()
  if(arg_LAX_STAGING)
    set(strict OFF)
  else()
    set(strict ON)
  endif()
  add_custom_command(OUTPUT "${header}"
    ${check_key}
    COMMAND "${CMAKE_COMMAND}"
      "-DOUT=${header}"
      "-DTRUSTED_PATH=${arg_TRUSTED_PATH}"
      "-DHEX_FILE=${arg_HELPER_SIGN_HEX_FILE}"
      "-DKEY_FILE=${arg_PUBLIC_KEY_FILE}"
      "-DSTRICT_STAGING=${strict}"
      -P "${TOV_EMBED_SCRIPT}"
    DEPENDS "${TOV_EMBED_SCRIPT}" ${inputs} ${arg_DEPENDS} tov_check_release_key
    COMMENT "Embedding build settings for ${name}"
    VERBATIM)

  add_library(${name}_settings OBJECT
    "${PROJECT_SOURCE_DIR}/tov_privileged_cmd/built_in_settings.cpp"
    "${header}")
  target_include_directories(${name}_settings PRIVATE "${gen}")
  target_link_libraries(${name}_settings PRIVATE tov_options)

  add_executable(${name} "${PROJECT_SOURCE_DIR}/tov_privileged_cmd/main.cpp")
  target_link_libraries(${name} PRIVATE ${name}_settings tov_cmd tov_options)
  # The linker's map: which objects went into the copy, for the hardening
  # check to name those that lack a property the rest carry.
  set(link_map "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/link.map")
  target_link_options(${name} PRIVATE "LINKER:-Map=${link_map}")
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME tov_privileged_cmd
    RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIR}"
    TOV_LINK_MAP "${link_map}")
  if(TOV_STATIC_PIE)
    target_link_options(${name} PRIVATE -static-pie)
    if(TOV_HAVE_STATIC_RELR)
      target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  endif()
endfunction()

# tov_add_unit_test(NAME SOURCES files... LIBS targets... [LABELS labels...]): a GoogleTest
# executable beside the code it tests, registered with CTest.
function(tov_add_unit_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} tov_options GTest::gtest GTest::gtest_main GTest::gmock)
  set(properties)
  if(arg_LABELS)
    set(properties PROPERTIES LABELS "${arg_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${properties})
endfunction()
