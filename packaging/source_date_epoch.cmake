# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE), and
# runnable on its own to show the time a package would carry:
#   cmake -DCPACK_TOV_SOURCE_DIR=DIR -DCPACK_TOV_FALLBACK_SOURCE_DATE_EPOCH=N -P source_date_epoch.cmake
#
# CPack's Debian generator takes every time stamp of the package from the
# environment variable SOURCE_DATE_EPOCH: the mtime of every member of
# data.tar and control.tar, the ar headers, and the gzip headers (which then
# carry no time at all). Without it they are the time of the cpack run, and
# no two packages compare. When the caller gives no SOURCE_DATE_EPOCH, it is
# set here to the time of the source tree's last commit, so a plain `cpack`
# gives the same bytes on every run; a tree that is not a git checkout (an
# unpacked source archive) gets a fixed time, and the run says so. An empty
# SOURCE_DATE_EPOCH is none: CPack would stamp the package with the time of
# the run.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  message(STATUS "Package time stamps: SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} (given)")
  return()
endif()

set(_tov_commit_time "")
set(_tov_git_error "git not found")
find_program(_tov_git git)
if(_tov_git)
  # Only the tree's own repository counts: an archive unpacked somewhere
  # inside another checkout must not take that checkout's commit time.
  get_filename_component(_tov_parent "${CPACK_TOV_SOURCE_DIR}/.." ABSOLUTE)
  set(_tov_saved_ceiling "$ENV{GIT_CEILING_DIRECTORIES}")
  set(ENV{GIT_CEILING_DIRECTORIES} "${_tov_parent}")
  execute_process(COMMAND "${_tov_git}" -C "${CPACK_TOV_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _tov_commit_time ERROR_VARIABLE _tov_git_error
    RESULT_VARIABLE _tov_git_status
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  set(ENV{GIT_CEILING_DIRECTORIES} "${_tov_saved_ceiling}")
  if(NOT _tov_git_status EQUAL 0)
    set(_tov_commit_time "")
  endif()
endif()

if(_tov_commit_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${_tov_commit_time}")
  message(STATUS "Package time stamps: SOURCE_DATE_EPOCH=${_tov_commit_time} "
    "(the last commit of ${CPACK_TOV_SOURCE_DIR})")
else()
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TOV_FALLBACK_SOURCE_DATE_EPOCH}")
  message(WARNING "No last commit found in ${CPACK_TOV_SOURCE_DIR} (${_tov_git_error}): "
    "the package's time stamps are fixed at SOURCE_DATE_EPOCH="
    "${CPACK_TOV_FALLBACK_SOURCE_DATE_EPOCH}. Set SOURCE_DATE_EPOCH to reproduce a "
    "published package.")
endif()
