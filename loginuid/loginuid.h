// The privilege step run before every command.
#pragma once

#include <string>

namespace loginuid {

// Sets the user id, then the group id, of the whole process to 0 and logs
// "set UID to 0". On failure logs an error line and returns false with the
// lower-cased system description ("operation not permitted") in *err.
bool SetUIDZero(std::string* err);

}  // namespace loginuid
