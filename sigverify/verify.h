// Checks a file's SHA-256 digest against an RSASSA-PKCS1-v1_5 signature.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sigverify {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 of the whole file, read in pieces of at most 32768 bytes. On
// failure returns false with *err as "open PATH: reason" or
// "read PATH: reason".
bool ChecksumFromPath(const std::string& path, Digest* sum, std::string* err);

// The same over a file the caller has already opened, read from its current
// offset to the end; `path` only names it in error texts. The descriptor
// stays open.
bool ChecksumFromDescriptor(int fd, const std::string& path, Digest* sum, std::string* err);

// True when `signature` is the loaded key's PKCS#1 v1.5 SHA-256 signature of
// `checksum`; otherwise logs an error line and answers false.
bool Verify(std::span<const std::uint8_t> checksum, std::span<const std::uint8_t> signature);

}  // namespace sigverify
