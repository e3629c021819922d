// Why the staging walk stops: a system error, or one of a fixed table of
// reasons. The table is the one place the reasons' texts are written: the
// walk gives them, the manual page lists them, and the tests check both.
#pragma once

#include <string>
#include <vector>

namespace staging {

// How much the tree beside the script may hold: far more than any helper's
// modules, little enough that a check of all of it stays quick.
inline constexpr int MAX_TREE_ENTRIES = 10000;
inline constexpr int MAX_TREE_DEPTH = 16;

enum class Reason {
  NotOwnedByRoot,
  WritableByOthers,
  LinkNotOwnedByRoot,
  NotRegularFile,
  OnNosuidMount,
  OnProc,
  UserMountPoint,
  RemovableMedia,
  UnplacedMount,
  MovableUserMountPoint,
  NotWhatThePathLeadsTo,
  Replaced,
  TooManyEntries,
  TooDeep,
};

// The reason as a message says it, after the place it is about: "is not
// owned by root".
std::string ReasonText(Reason reason);

// Every reason's text, in the table's order.
std::vector<std::string> AllReasonTexts();

// Why the walk stopped. Either a system error (`errnum`; `path` then names
// where, as far as the walk resolved it followed by the rest of the path
// as given, or is empty when nothing was resolved), or a place that fails
// the rules: `path` names it as resolved from "/", `reason` is the text of
// what is wrong with it.
struct Refusal {
  int errnum = 0;
  std::string path;
  std::string reason;
};

}  // namespace staging
