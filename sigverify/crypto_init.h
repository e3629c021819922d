// One-time start of libcrypto for the verifying path.
#pragma once

namespace sigverify {

// Starts libcrypto without reading any configuration file. Called before the
// first use of libcrypto, so commands that verify nothing never start it.
// False when libcrypto could not be started.
bool InitCrypto();

}  // namespace sigverify
