#include "tov_privileged_cmd/cmd/runner.h"

#include "audit/audit.h"

namespace commands {

int AuditedRunner::Run(tovexec::ChildCommand& child) {
  audit::RecordStart(child.path, child.args, child.dir);
  int code = tovexec::RunForExitCode(child);
  audit::RecordEnd(child.path, child.args, child.dir, child.exitCode, child.termSignal);
  return code;
}

}  // namespace commands
