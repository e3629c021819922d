# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on each package it wrote, before it
# is copied out of the staging area. A .deb is an ar archive of three members
# (debian-binary, control.tar.gz, data.tar.gz); CPack's ar writer copies each
# member's mode into its header from the temporary file it packed, which the
# packager's umask masked: 100600 under umask 077, 100644 under 022. Every
# member header gets mode 100644, as dpkg-deb writes it, so the umask leaves
# no trace in the package. Nothing else in the file changes.
set(wanted "100644  ")
set(mode_file "${CPACK_TEMPORARY_DIRECTORY}/deb_member_mode")
file(WRITE "${mode_file}" "${wanted}")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${deb}" total)
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS total)
    # A member header: name 16, mtime 12, uid 6, gid 6, mode 8, size 10, "`\n".
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(LENGTH "${header}" length)
    if(NOT length EQUAL 60 OR NOT header MATCHES "`\n$")
      message(FATAL_ERROR "${deb}: no ar member header at offset ${offset}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: bad member size '${size}' at offset ${offset}")
    endif()
    if(NOT mode STREQUAL wanted)
      math(EXPR at "${offset} + 40")
      execute_process(COMMAND dd "of=${deb}" bs=1 "seek=${at}" conv=notrunc status=none
        INPUT_FILE "${mode_file}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${deb}: could not set the mode of the member at offset ${offset}")
      endif()
    endif()
    # Members start at even offsets.
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
file(REMOVE "${mode_file}")
