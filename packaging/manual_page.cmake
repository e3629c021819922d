# The manual page tov_privileged_cmd(1): written at build time from the
# command tree by a program linked with the same tree and build settings as
# the installed tool, installed beside the tool, and checked against the
# tool's help and the code's own facts. Included from
# packaging/CMakeLists.txt.
add_library(tov_manpage STATIC man_page.cpp command_section.cpp host_sections.cpp
  operation_sections.cpp tree_walk.cpp roff.cpp)
# The build settings are object files: each program links them itself.
target_link_libraries(tov_manpage PUBLIC tov_cmd tov_options)
add_executable(gen_manpage gen_manpage.cpp)
target_link_libraries(gen_manpage PRIVATE tov_manpage tov_privileged_cmd_settings)
set(man_dir "${CMAKE_BINARY_DIR}/man")
set(man_page "${man_dir}/tov_privileged_cmd.1")
find_program(TOV_GZIP gzip)
set(man_outputs "${man_page}")
set(man_compress)
if(TOV_GZIP)
  # Debian's form: gzip -9 without name and time stamp, so builds compare.
  list(APPEND man_outputs "${man_page}.gz")
  set(man_compress COMMAND "${TOV_GZIP}" -9nkf "${man_page}")
endif()
add_custom_command(OUTPUT ${man_outputs}
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${man_dir}"
  COMMAND gen_manpage --version "${PROJECT_VERSION}" --group "${TOV_INSTALL_GROUP}"
    --output "${man_page}"
  ${man_compress}
  DEPENDS gen_manpage
  COMMENT "Writing the manual page tov_privileged_cmd(1)"
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${man_outputs})
if(TOV_GZIP)
  install(FILES "${man_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
  install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

tov_add_unit_test(manpage_roff_test SOURCES roff_test.cpp roff.cpp LIBS tov_base)
tov_add_unit_test(manpage_test SOURCES man_page_test.cpp LIBS tov_manpage tov_privileged_cmd_settings)
# The manual page and SECURITY.md against the code's own facts (the record
# functions exist only in a build with the audit trail).
if(TOV_AUDIT_LOG)
  tov_add_unit_test(doc_facts_test SOURCES doc_facts_test.cpp
    LIBS tov_manpage tov_privileged_cmd_settings tov_audit)
  if(BUILD_TESTING)
    target_compile_definitions(doc_facts_test PRIVATE TOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
endif()

if(BUILD_TESTING)
  add_test(NAME packaging_manpage
    COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/manpage_test.sh" "$<TARGET_FILE:tov_privileged_cmd>"
      "$<TARGET_FILE:gen_manpage>" "${man_page}" "${TOV_TRUSTED_PATH}")
  set_tests_properties(packaging_manpage PROPERTIES SKIP_RETURN_CODE 77)
endif()
