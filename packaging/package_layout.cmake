# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree, before it is
# packed: what one kind of package holds and the other does not. The install
# rules lay down what every host needs (the tool, its manual page, the
# completion scripts); here each package gets its distribution's places and
# its licence notices:
#   DEB  zsh completion in /usr/share/zsh/vendor-completions (Debian's zsh);
#        /usr/share/doc/<package>: copyright, the licence texts and
#        changelog.Debian.gz, and the documents over 4 KiB compressed, as
#        Debian's policy has them; the lintian overrides
#   RPM  zsh completion in /usr/share/zsh/site-functions (the zsh of RPM
#        distributions); the licence texts in /usr/share/licenses/<package>
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(zsh_debian "${root}/usr/share/zsh/vendor-completions")
set(notices "${CPACK_TOV_NOTICES_DIR}")

if(CPACK_GENERATOR STREQUAL "RPM")
  set(zsh_rpm "${root}/usr/share/zsh/site-functions")
  if(EXISTS "${zsh_debian}")
    file(MAKE_DIRECTORY "${zsh_rpm}")
    file(GLOB scripts "${zsh_debian}/*")
    foreach(script IN LISTS scripts)
      get_filename_component(name "${script}" NAME)
      file(RENAME "${script}" "${zsh_rpm}/${name}")
    endforeach()
    file(REMOVE_RECURSE "${zsh_debian}")
  endif()
  set(licenses "${root}/usr/share/licenses/${CPACK_RPM_PACKAGE_NAME}")
  file(MAKE_DIRECTORY "${licenses}")
  file(COPY "${notices}/" DESTINATION "${licenses}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(package "${CPACK_DEBIAN_PACKAGE_NAME}")
  set(doc "${root}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}" "${root}/usr/share/lintian/overrides")
  file(COPY "${notices}/" DESTINATION "${doc}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(COPY_FILE "${CPACK_TOV_LINTIAN_OVERRIDES}" "${root}/usr/share/lintian/overrides/${package}")
  file(CHMOD "${root}/usr/share/lintian/overrides/${package}"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # The changelog's version is the one the Debian generator writes into
  # the control file, by the same rule: CPACK_DEBIAN_PACKAGE_VERSION, which
  # it defaults to CPACK_PACKAGE_VERSION only after this script has run.
  # Its date is the package's time stamp (SOURCE_DATE_EPOCH, set by
  # source_date_epoch.cmake); gzip -9n stores neither name nor time.
  set(upstream "${CPACK_DEBIAN_PACKAGE_VERSION}")
  if(upstream STREQUAL "")
    set(upstream "${CPACK_PACKAGE_VERSION}")
  endif()
  if(NOT upstream MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(FATAL_ERROR "No version for changelog.Debian: '${upstream}'")
  endif()
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${doc}/changelog.Debian" "${package} (${upstream}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * ${CPACK_PACKAGE_NAME} ${upstream}, packaged as release ${CPACK_DEBIAN_PACKAGE_RELEASE}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
  file(CHMOD "${doc}/changelog.Debian" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(compressed "${doc}/changelog.Debian")
  foreach(name IN LISTS CPACK_TOV_DOCS)
    file(SIZE "${doc}/${name}" size)
    if(size GREATER 4096)
      list(APPEND compressed "${doc}/${name}")
    endif()
  endforeach()
  execute_process(COMMAND "${CPACK_TOV_GZIP}" -9nf ${compressed} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${compressed} failed")
  endif()
endif()

# Every staged path carries the package's time stamp. CPack's Debian
# generator writes SOURCE_DATE_EPOCH into its archives itself; rpmbuild only
# lowers later times to it, so a file written earlier would keep the time of
# its build.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged} "${root}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not set the time stamps of the staged files")
endif()
