// A build without the audit trail (TOV_AUDIT_LOG=OFF).
#include "audit/audit.h"

namespace audit {

void RememberCaller(uid_t) {}
void SetCommand(std::string_view, const std::vector<std::string>&) {}
bool RecordStart(std::string_view, const std::vector<std::string>&, std::string_view,
                 const sigset_t*) {
  // True tells the caller to go ahead: false stands for a wait that a signal cancelled, and
  // without records there is no wait to cancel.
  return true;
}
void RecordEnd(std::string_view, const std::vector<std::string>&, std::string_view,
               std::optional<int>, std::optional<int>, std::string_view) {}
void RecordRefusal(std::string_view) {}

}  // namespace audit
