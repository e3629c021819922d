#include "tov_privileged_cmd/cmd/runner.h"

#include "audit/audit.h"
#include "jsonlog/jsonlog.h"
#include "loginuid/loginuid.h"
#include "tovexec/signal_relay.h"

namespace commands {

bool SetUserIdZeroStep::TakeRoot(std::string* err) { return loginuid::SetUIDZero(err); }

int AuditedRunner::Run(tovexec::ChildCommand& child) {
  tovexec::SignalsHeldForARun held;
  // While the start record waits for a logger whose queue is full, the
  // caller may give up: nothing has started.
  if (!audit::RecordStart(child.path, child.args, child.dir, held.StartRecordWaitMask())) {
    EndIfFirstStopped();
    return -1;
  }
  const int code = tovexec::RunForExitCode(child);
  // Status 255 alone does not say why: the root's --verbose does.
  if (!child.failure.empty()) {
    jsonlog::DebugWith(child.failure,
                       child.started ? "Program not waited for" : "Program not started");
  }
  held.HoldRelayedUntilTheEnd();
  audit::RecordEnd(child.path, child.args, child.dir, child.exitCode, child.termSignal,
                   child.failure);
  if (child.started) {
    startedOne_ = true;
  } else {
    EndIfFirstStopped();
  }
  return code;
}

void AuditedRunner::EndIfFirstStopped() const {
  if (!startedOne_ && tovexec::ReceivedStopSignal() != 0) {
    tovexec::EndAsSignalWould(tovexec::ReceivedStopSignal());
  }
}

}  // namespace commands
