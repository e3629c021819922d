# Example configurations for collecting the audit records of a fleet: rsyslog
# over RELP (host and collector) and journald's own upload. Both packages
# carry them in their documentation directory.
install(FILES
    examples/rsyslog-host-relp.conf
    examples/rsyslog-collector-relp.conf
    examples/journal-upload.conf
    examples/journal-remote.conf
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tov-privileged-cmd/examples"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
