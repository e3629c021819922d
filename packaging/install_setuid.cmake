# Run by `cmake --install` (and by CPack's staging install) after the tool is
# copied: gives it to root and the group that may run it, set-user-id, mode
# 4750. Set by the install rule before this script: TOV_INSTALLED_TOOL (the
# path below the prefix) and TOV_INSTALL_GROUP.
#
# chown comes before chmod: changing the owner of a file clears its
# set-user-id bit, even for root.
if(IS_ABSOLUTE "${TOV_INSTALLED_TOOL}")
  set(tool "$ENV{DESTDIR}${TOV_INSTALLED_TOOL}")
else()
  set(tool "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOV_INSTALLED_TOOL}")
endif()
if(IS_SYMLINK "${tool}" OR NOT EXISTS "${tool}")
  message(FATAL_ERROR "${tool} is not the installed tool")
endif()

if(NOT TOV_INSTALL_GROUP MATCHES "^[A-Za-z_][A-Za-z0-9_.-]*$")
  message(FATAL_ERROR "TOV_INSTALL_GROUP '${TOV_INSTALL_GROUP}' is not a group name")
endif()

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT uid STREQUAL "0")
  message(WARNING "Not installing as root: ${tool} is left mode 0750 and owned by the "
    "installing user. The packager must make it owned by root:${TOV_INSTALL_GROUP} and "
    "set-user-id (chown root:${TOV_INSTALL_GROUP}, then chmod 4750).")
  return()
endif()

set(group "${TOV_INSTALL_GROUP}")
execute_process(COMMAND getent group "${group}" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  if("$ENV{DESTDIR}" STREQUAL "")
    message(FATAL_ERROR "Group '${group}' (TOV_INSTALL_GROUP) does not exist: create it, "
      "then install again.")
  endif()
  # A staging tree for a package: the group is the target system's concern
  # (the package creates it). Meanwhile only root may run the tool.
  message(WARNING "Group '${group}' does not exist here: ${tool} is left root:root, mode 4750.")
  set(group root)
endif()

execute_process(COMMAND chown "root:${group}" "${tool}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "chown root:${group} ${tool} failed")
endif()
file(CHMOD "${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE SETUID)
message(STATUS "Set-user-id root, group ${group}, mode 4750: ${tool}")
