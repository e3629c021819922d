/*
 * Turns a failed check into a filled Refusal and a false result, so a caller can stop in one
 * return statement. Refuse copies its text from the static table through ReasonText; Fail records
 * an errno value and no text. Callers tell the two apart by errnum.
 */
#include "staging/refusal.h"

#include <algorithm>

namespace staging {

std::span<const std::pair<Reason, std::string>> Reasons() {
  // Static, so the span and the string references handed out stay valid after the call.
  static const std::pair<Reason, std::string> TABLE[] = {
      {Reason::NotOwnedByRoot, "is not owned by root"},
      {Reason::WritableByOthers, "is writable by group or others"},
      {Reason::LinkNotOwnedByRoot, "is a symbolic link not owned by root"},
      {Reason::NotRegularFile, "is not a regular file"},
      {Reason::OnNosuidMount, "is on a nosuid mount"},
      {Reason::OnProc, "is on the proc file system"},
      {Reason::FstabLetsUsersMount,
       "is where /etc/fstab lets users mount: no staging tree is trusted while it does"},
      {Reason::RemovableMedia, "lies where users' removable media are mounted"},
      {Reason::NotWhatThePathLeadsTo, "is not what the path leads to"},
      {Reason::Replaced, "was replaced while it was checked"},
      {Reason::TooManyEntries, "holds more than " + std::to_string(MAX_TREE_ENTRIES) +
                                   " entries in the tree beside the script"},
      {Reason::TooDeep, "lies more than " + std::to_string(MAX_TREE_DEPTH) +
                            " directories below the script's directory"},
  };
  return TABLE;
}

const std::string& ReasonText(Reason reason) {
  const auto table = Reasons();
  // The match is dereferenced without an end check: every Reason needs a row.
  return std::find_if(table.begin(), table.end(), [&](const auto& row) {
           return row.first == reason;
         })->second;
}

// Leaves path and reason as they were, both empty in a fresh Refusal.
bool Fail(int errnum, Refusal* why) {
  why->errnum = errnum;
  return false;
}

bool Fail(int errnum, std::string path, Refusal* why) {
  why->path = std::move(path);
  return Fail(errnum, why);
}

bool Refuse(std::string path, Reason reason, Refusal* why) {
  // Zero marks a refusal, not a system error.
  why->errnum = 0;
  why->path = std::move(path);
  why->reason = ReasonText(reason);
  return false;
}

}  // namespace staging
