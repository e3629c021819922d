# Example configurations for collecting the audit records of a fleet: rsyslog
# over RELP (host and collector) and journald's own upload, and the check of
# what a collector keeps (tov-audit-check). Both packages
# carry them in their documentation directory, the RPM marking them as
# documentation as it does README and SECURITY (tov_docs, tov_doc_programs).
set(tov_examples rsyslog-host-relp.conf rsyslog-collector-relp.conf journal-upload.conf
  journal-remote.conf)
list(TRANSFORM tov_examples PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/examples/"
  OUTPUT_VARIABLE tov_example_files)
install(FILES ${tov_example_files} DESTINATION "${tov_doc_dir}/examples"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(TRANSFORM tov_examples PREPEND "examples/")
list(APPEND tov_docs ${tov_examples})
# The auditor's check of a collector's files, a shell script, beside them:
# executable, so that it runs where it lies or copied to the collector, and
# never compressed (tov_doc_programs: documentation, but not for gzip).
install(PROGRAMS "${CMAKE_CURRENT_SOURCE_DIR}/examples/tov-audit-check"
  DESTINATION "${tov_doc_dir}/examples"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(tov_doc_programs examples/tov-audit-check)
