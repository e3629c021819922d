// The run id: one unpredictable value that a process writes into each of
// its records, so that whoever collects them pairs a start record with its
// end record, and counts each run once, without trusting process ids or
// clocks, which repeat across hosts and restarts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace audit {

inline constexpr std::size_t RUN_ID_BYTES = 8;

// Written in place of an id when the kernel has no random bytes to give.
inline constexpr std::string_view RUN_ID_UNKNOWN = "unknown";

// The bytes as 16 lowercase hexadecimal digits.
std::string RunIdText(std::span<const unsigned char, RUN_ID_BYTES> bytes);

// A new id from getrandom(2), or RUN_ID_UNKNOWN when it fails: before the
// kernel's random pool is first ready (early boot), or on a kernel without
// the call. Never waits and takes no descriptor.
std::string NewRunId();

}  // namespace audit
