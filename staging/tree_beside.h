// The tree beside the helper script, from which the interpreter imports:
// all of it must be root's, as the path to the script is.
#pragma once

#include "staging/refusal.h"
#include "staging/staged_script.h"

namespace staging {

// Whether the script's directory and everything beneath it is root's (links
// followed by the walk's rules), and holds no more than a helper's modules:
// MAX_TREE_ENTRIES entries, MAX_TREE_DEPTH levels. A system error names the
// entry it is about. Walked only once the script is known to be the signed
// one: before that, the walk would name entries of whatever root-only
// directory the caller pointed it at.
bool TreeBesideIsRoots(const StagedScript& staged, Refusal* why);

}  // namespace staging
