// The memory that Verify's RSA step works in, passed in so that tests can
// make it run short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sigverify {

// Returns `bytes` bytes that std::free releases, or null when memory is
// short, as std::malloc does.
using ScratchAllocator = void* (*)(std::size_t bytes);

// Verify, with the RSA step's memory taken from `allocate`. When it gets
// none, the answer is false and the log line "Failed to verify" carries the
// memory failure.
bool VerifyWithScratch(std::span<const std::uint8_t> checksum,
                       std::span<const std::uint8_t> signature, ScratchAllocator allocate);

}  // namespace sigverify
