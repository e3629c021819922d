// Why the staging checks refuse: a system error, or one of a fixed table of
// reasons. The table is the one place the reasons' texts are written: the
// checks give them, the manual page lists them, and the tests check both.
#pragma once

#include <span>
#include <string>
#include <utility>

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
  FstabLetsUsersMount,
  RemovableMedia,
  NotWhatThePathLeadsTo,
  Replaced,
  TooManyEntries,
  TooDeep,
};

// The table: each reason with its text as a message says it, after the
// place it is about ("is not owned by root").
std::span<const std::pair<Reason, std::string>> Reasons();

// The reason's text, from the table.
const std::string& ReasonText(Reason reason);

// Why the checks stopped. Either a system error (`errnum`; `path` then
// names where, as far as the walk resolved it followed by the rest of the
// path as given, or is empty when nothing was resolved), or a place that
// fails the rules: `path` names it (as resolved from "/" by the walk), and
// `reason` is the text of what is wrong with it.
struct Refusal {
  int errnum = 0;
  std::string path;
  std::string reason;
};

// Fill *why and give false: a system error (at `path`, as far as the walk
// resolved it, then the rest), or a refusal of the place at `path`.
bool Fail(int errnum, Refusal* why);
bool Fail(int errnum, std::string path, Refusal* why);
bool Refuse(std::string path, Reason reason, Refusal* why);

}  // namespace staging
