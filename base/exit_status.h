// The tool's exit statuses, in one table: the code that ends the process and
// the manual page's EXIT STATUS section both read it. Callers, scripts and
// sudoers rules tell outcomes apart by these numbers; they never change.
#pragma once

#include <array>
#include <string_view>

namespace base {

enum class ExitStatus : int {
  Success = 0,        // help printed, an automatic command ran, a sequence completed
  UsageError = 1,     // the command-line layer reported an error
  CheckFailed = 2,    // a command's check of its flag values failed
  Refused = 99,       // the privilege step failed, or the helper script was refused
  StartFailed = 255,  // a program could not be started, waited for, or was killed
};

struct ExitStatusMeaning {
  ExitStatus status;
  // Plain text, broken into lines as the manual page's source breaks them;
  // the page sets the commands it names in bold.
  std::string_view meaning;
};

// Highest status first, as the manual page lists them. A command that ran
// its program ends with that program's own status instead (0 to 255).
inline constexpr std::array<ExitStatusMeaning, 5> EXIT_STATUS_TABLE{{
    {ExitStatus::StartFailed,
     "The program could not be started, the wait for it failed, or a signal ended it."},
    {ExitStatus::Refused, "The privilege step failed, or tov_helper refused the script."},
    {ExitStatus::CheckFailed, "A command's check of its flag values failed."},
    {ExitStatus::UsageError,
     "Command-line error: unknown command or flag, missing value, bad value,\n"
     "missing required flag."},
    {ExitStatus::Success,
     "Help was printed, a help or completion command ran, or\n"
     "prestage disable_hugepages completed."},
}};

// Ends the process at once with `status`: no exit handlers run and nothing
// buffered is flushed, so a child's output and the tool's own writes keep
// their order.
[[noreturn]] void Exit(ExitStatus status);

// Writes `message` to standard error in one write, then ends as Exit does.
[[noreturn]] void ExitWithMessage(ExitStatus status, std::string_view message);

// Ends with a child's exit code as the tool's own status: the low eight
// bits, as the kernel keeps them; -1 (not started, not waited for, killed)
// gives StartFailed.
[[noreturn]] void ExitWithChildStatus(int code);

}  // namespace base
