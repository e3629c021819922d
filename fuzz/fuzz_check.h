// What every fuzz target shares: a failed property stops the run at once, so
// the fuzzer (or the replay driver) reports the input that broke it.
#pragma once

namespace fuzz {

inline void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzz
