#include "staging/refusal.h"

namespace staging {

std::string ReasonText(Reason reason) {
  switch (reason) {
    case Reason::NotOwnedByRoot: return "is not owned by root";
    case Reason::WritableByOthers: return "is writable by group or others";
    case Reason::LinkNotOwnedByRoot: return "is a symbolic link not owned by root";
    case Reason::NotRegularFile: return "is not a regular file";
    case Reason::OnNosuidMount: return "is on a nosuid mount";
    case Reason::OnProc: return "is on the proc file system";
    case Reason::UserMountPoint: return "is a mount point its users may mount on";
    case Reason::RemovableMedia: return "lies where users' removable media are mounted";
    case Reason::UnplacedMount: return "lies on a mount the tool cannot place";
    case Reason::MovableUserMountPoint:
      return "is where users may mount, on a path users may change";
    case Reason::NotWhatThePathLeadsTo: return "is not what the path leads to";
    case Reason::Replaced: return "was replaced while it was checked";
    case Reason::TooManyEntries:
      return "holds more than " + std::to_string(MAX_TREE_ENTRIES) +
             " entries in the tree beside the script";
    case Reason::TooDeep:
      return "lies more than " + std::to_string(MAX_TREE_DEPTH) +
             " directories below the script's directory";
  }
  return {};
}

std::vector<std::string> AllReasonTexts() {
  std::vector<std::string> texts;
  for (int r = 0; r <= static_cast<int>(Reason::TooDeep); ++r) {
    texts.push_back(ReasonText(static_cast<Reason>(r)));
  }
  return texts;
}

}  // namespace staging
