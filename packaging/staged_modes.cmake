# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree, before it is
# packed. The directories that the install rules create while staging get
# mode 0755 masked by the packager's umask: with umask 077 the package would
# carry drwx------ usr/share/zsh/vendor-completions, leave the completions
# unreadable to everyone but root on a system that lacked the directory, and
# differ from a package built with umask 022. Every staged directory is made
# 0755; files keep the modes their install rules gave them.
cmake_policy(SET CMP0009 NEW)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
