// The manual page and SECURITY.md state the same facts as the code: the
// environment a set-user-id start hands its children, their PATH, the rules
// of the helper's staging tree, and the records in the system log. Each fact
// is taken from the code (by asking it, or from its constants and sources)
// and looked for in both texts, so that a change to either side fails here
// with the name of the fact that drifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audit/log_socket.h"
#include "audit/record.h"
#include "cli/automatic_commands.h"
#include "packaging/man_page.h"
#include "staging/refusal.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tov_privileged_cmd/cmd/tov_helper.h"
#include "tovexec/child_state.h"
#include "tovexec/environment.h"

namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(TOV_SOURCE_DIR) + "/" + relative);
  EXPECT_TRUE(in) << "cannot read " << relative;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string SqueezeSpaces(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The page as a reader sees it, in one line: the words of font macros kept,
// other requests dropped, escapes undone.
std::string PlainPage(const std::string& roff) {
  std::string text;
  std::istringstream lines(roff);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".B ") || line.starts_with(".I ") || line.starts_with(".BR ") ||
        line.starts_with(".IR ")) {
      line = ReplaceAll(line.substr(line.find(' ') + 1), "\"", "");
    } else if (line.starts_with('.')) {
      continue;
    }
    text += line + "\n";
  }
  for (std::string_view font : {"\\fB", "\\fR", "\\fI", "\\fP", "\\&"}) {
    text = ReplaceAll(text, font, "");
  }
  text = ReplaceAll(ReplaceAll(text, "\\-", "-"), "\\(dq", "\"");
  return SqueezeSpaces(ReplaceAll(text, "\\e", "\\"));
}

// Markdown as a reader sees it, in one line.
std::string PlainMarkdown(const std::string& markdown) {
  return SqueezeSpaces(ReplaceAll(ReplaceAll(markdown, "`", ""), "**", ""));
}

struct Documents {
  std::string page;
  std::string security;
  std::string readme;
};

const Documents& Texts() {
  static const Documents texts = [] {
    cli::Command& root = commands::BuildTree();
    cli::PrepareAutomaticCommands(root);
    const std::string page = manpage::ManPage(root, {.program = "tov_privileged_cmd",
                                                     .version = "1",
                                                     .installGroup = "tov",
                                                     .trustedPath = "/bin"});
    return Documents{PlainPage(page), PlainMarkdown(ReadSource("SECURITY.md")),
                     PlainMarkdown(ReadSource("README.md"))};
  }();
  return texts;
}

enum class Where { PageOnly, Both };

// Every phrase of the fact is in the texts `where` names.
void ExpectStated(std::string_view fact, const std::vector<std::string>& phrases, Where where) {
  for (const std::string& phrase : phrases) {
    EXPECT_NE(Texts().page.find(phrase), std::string::npos)
        << "The fact '" << fact << "' drifted: the manual page does not say \"" << phrase << "\"";
    if (where == Where::Both) {
      EXPECT_NE(Texts().security.find(phrase), std::string::npos)
          << "The fact '" << fact << "' drifted: SECURITY.md does not say \"" << phrase << "\"";
    }
  }
}

// "A, B, C and D".
std::string Enumeration(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : i + 1 < items.size() ? ", " : " and ") + items[i];
  }
  return out;
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// What the allowlist makes of a hostile caller's environment.
struct AllowlistProbe {
  std::vector<std::string> kept;     // the caller's names that pass, LC_* as one
  std::vector<std::string> fixed;    // entries the tool sets itself, but PATH
  std::vector<std::string> removed;  // the caller's names that do not pass
  std::string path;                  // the PATH entry
};

AllowlistProbe ProbeAllowlist() {
  const std::vector<std::string> caller = {
      "TERM=xterm",      "LANG=C.UTF-8",         "LANGUAGE=en",     "LC_TIME=C",
      "TZ=UTC",          "PYTHONPATH=/tmp/x",    "BASH_ENV=/tmp/x", "LD_PRELOAD=/tmp/x.so",
      "HOME=/home/user", "PATH=/tmp/caller"};
  const std::vector<std::string> child = tovexec::AllowlistEnvironment(caller, "/trusted/bin");
  AllowlistProbe probe;
  for (const std::string& entry : child) {
    const bool fromCaller = std::find(caller.begin(), caller.end(), entry) != caller.end();
    if (NameOf(entry) == "PATH") {
      probe.path = entry;
    } else if (fromCaller) {
      probe.kept.push_back(entry.starts_with("LC_") ? "LC_*" : NameOf(entry));
    } else {
      probe.fixed.push_back(entry);
    }
  }
  for (const std::string& entry : caller) {
    const bool passed = std::find(child.begin(), child.end(), entry) != child.end();
    if (!passed && NameOf(entry) != "PATH" && NameOf(entry) != "HOME") {
      probe.removed.push_back(NameOf(entry));
    }
  }
  return probe;
}

TEST(DocumentFacts, EnvironmentOfASetUserIdStart) {
  const AllowlistProbe probe = ProbeAllowlist();
  ExpectStated("environment kept in set-user-id starts",
               {"only " + Enumeration(probe.kept), "plus PATH", Enumeration(probe.fixed)},
               Where::Both);
  // The loader and interpreter variables named in both texts are removed.
  ASSERT_NE(std::find(probe.removed.begin(), probe.removed.end(), "PYTHONPATH"),
            probe.removed.end());
  ExpectStated("environment removed in set-user-id starts", {"PYTHONPATH"}, Where::Both);
}

TEST(DocumentFacts, ValuesThatNameAFileAreNotPassedOn) {
  for (const char* value : {"/tmp/locale", "%s%s"}) {
    EXPECT_FALSE(tovexec::SafeLocaleValue(value)) << value;
  }
  EXPECT_TRUE(tovexec::SafeTimeZone("/usr/share/zoneinfo/UTC"));
  for (const char* value : {"/etc/localtime", "../../tmp/zone", ":/tmp/zone"}) {
    EXPECT_FALSE(tovexec::SafeTimeZone(value)) << value;
  }
  ExpectStated("values kept in set-user-id starts",
               {"no / or % in the first four", "only below /usr/share/zoneinfo/"}, Where::Both);
}

TEST(DocumentFacts, PathOfASetUserIdStart) {
  EXPECT_EQ(ProbeAllowlist().path, "PATH=/trusted/bin")
      << "the child's PATH is no longer the trusted path";
  ExpectStated("PATH in set-user-id starts", {"PATH set to the trusted search path"}, Where::Both);
}

TEST(DocumentFacts, StagingRules) {
  ExpectStated("staging rules",
               {"owned by root and not writable by group or others",
                "following only symbolic links owned by root", "world-writable"},
               Where::Both);
  // Every reason the staging walk can give is explained on the page (that
  // the walk gives each of them, and no other, its own test shows).
  std::vector<std::string> reasons;
  for (const auto& [reason, text] : staging::Reasons()) reasons.push_back("\"" + text + "\"");
  ExpectStated("staging refusals (DIAGNOSTICS)", reasons, Where::PageOnly);
}

TEST(DocumentFacts, RecordsInTheSystemLog) {
  ASSERT_EQ(audit::PRIORITY_NOTICE / 8, 10) << "the records left authpriv";
  ASSERT_EQ(audit::PRIORITY_WARNING / 8, 10) << "the records left authpriv";
  ASSERT_EQ(audit::PRIORITY_NOTICE % 8, 5) << "the start record is no longer level notice";
  ASSERT_EQ(audit::PRIORITY_WARNING % 8, 4) << "the failure records are no longer level warning";
  ExpectStated("records: facility", {"authpriv"}, Where::Both);
  ExpectStated("records: levels and how to read them",
               {"level notice", "warning", "journalctl SYSLOG_FACILITY=10 -t tov_privileged_cmd"},
               Where::PageOnly);
  ExpectStated("records: wait for a full queue", {std::to_string(audit::SEND_WAIT_MS) + " ms"},
               Where::Both);
  ExpectStated("records: size", {"at most " + std::to_string(audit::RECORD_MAX_BYTES) + " bytes"},
               Where::PageOnly);
}

// The example records are what the code writes for that caller, and every
// field a record can hold is explained.
TEST(DocumentFacts, RecordFieldsAndExamples) {
  const audit::Caller caller{.uid = 65534,
                             .runId = std::string(manpage::EXAMPLE_START_RUN_ID),
                             .name = "nobody",
                             .loginUid = "unset",
                             .terminal = "pts/0",
                             .workDir = "/tmp/work",
                             .command = "getmac"};
  const std::vector<std::string> argv = {"sudo", "cat", "/sys/class/net/lo/address"};
  const audit::Launch launch{"/usr/bin/sudo", argv, ""};
  EXPECT_EQ(audit::StartRecord(caller, launch, audit::RECORD_MAX_BYTES),
            manpage::EXAMPLE_START_RECORD);
  audit::Caller refused = caller;
  refused.command = "files rm";
  refused.runId = manpage::EXAMPLE_REFUSAL_RUN_ID;
  EXPECT_EQ(
      audit::RefusalRecord(refused, "--path must not begin with \"-\"", audit::RECORD_MAX_BYTES),
      manpage::EXAMPLE_REFUSAL_RECORD);
  ExpectStated(
      "records: example",
      {std::string(manpage::EXAMPLE_START_RECORD), std::string(manpage::EXAMPLE_REFUSAL_RECORD)},
      Where::PageOnly);

  const audit::Launch elsewhere{"/usr/bin/python3", argv, "/srv/tov"};
  audit::Caller ignoring = caller;
  ignoring.ignoredWords = {"list"};
  const std::string records =
      audit::StartRecord(ignoring, launch, audit::RECORD_MAX_BYTES) + " ; " +
      audit::StartRecord(caller, elsewhere, audit::RECORD_MAX_BYTES) + " ; " +
      audit::EndRecord(caller, elsewhere, {.exitCode = 0}, audit::RECORD_MAX_BYTES) + " ; " +
      audit::RefusalRecord(caller, "why", audit::RECORD_MAX_BYTES);
  std::vector<std::string> fields = {"USER(UID)"};
  const std::regex field(" ([A-Z]+)=");
  for (auto it = std::sregex_iterator(records.begin(), records.end(), field);
       it != std::sregex_iterator(); ++it) {
    fields.push_back((*it)[1].str() + " ");
  }
  ExpectStated("records: fields", fields, Where::PageOnly);
  // A refusal's reason is the message on standard error, the privilege
  // step's included.
  ExpectStated("records: a failed privilege step",
               {"REFUSED=" + std::string(commands::PRIVILEGE_STEP_FAILED) + "operation not permitted",
                "as the message on standard error says it"},
               Where::PageOnly);
}

// Where README, SECURITY.md and the comments say a piece lives
// ("cmd/helper_verify.cpp", "staging/walk.h"), a file of the tree lies
// there: a map that names a file moved or gone fails here. A name counts as
// the tree's when its first directory is one of the tree's (so <sys/stat.h>
// and the like are not), and it is found when some file's path ends with it.
TEST(DocumentFacts, FilesTheMapsNameExist) {
  namespace fs = std::filesystem;
  const fs::path top = TOV_SOURCE_DIR;
  std::vector<std::string> files, texts;
  std::set<std::string> dirs;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with("build") || name.starts_with("."))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string relative = fs::relative(it->path(), top).string();
    if (it->is_directory()) {
      dirs.insert(name);
    } else {
      files.push_back(relative);
    }
  }
  const std::regex named(R"((?:^|[^\w/.-])(([A-Za-z_][\w-]*)(?:/[\w.-]+)+\.(?:h|cpp|sh|cmake)\b))");
  std::size_t checked = 0;
  for (const std::string& file : files) {
    const bool markdown = file == "README.md" || file == "SECURITY.md";
    if (!markdown && !file.ends_with(".h") && !file.ends_with(".cpp")) continue;
    std::istringstream lines(ReadSource(file));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t comment = line.find("//");
      if (!markdown && comment == std::string::npos) continue;
      const std::string text = markdown ? line : line.substr(comment);
      for (auto m = std::sregex_iterator(text.begin(), text.end(), named); m != std::sregex_iterator(); ++m) {
        const std::string path = (*m)[1];
        if (!dirs.contains((*m)[2])) continue;
        ++checked;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& f) {
          return f == path || f.ends_with("/" + path);
        })) << file << " names " << path;
      }
    }
  }
  EXPECT_GT(checked, 0u);
}

// The text of a CMake message(...) in `source` whose first quoted argument
// begins with `start`: its quoted arguments joined, as CMake joins them.
std::string CMakeMessage(const std::string& source, std::string_view start) {
  std::size_t at = source.find("\"" + std::string(start));
  EXPECT_NE(at, std::string::npos) << "no message beginning \"" << start << "\"";
  std::string text;
  while (at != std::string::npos && source[at] == '"') {
    const std::size_t end = source.find('"', at + 1);
    text += source.substr(at + 1, end - at - 1);
    at = source.find_first_not_of(" \n", end + 1);
  }
  return text;
}

// README's first steps quote what the build prints and say what to check
// when the system log shows nothing.
TEST(DocumentFacts, ReadmeQuotesTheBuildsWarnings) {
  for (const auto& [file, start] : {std::pair{"cmake/settings.cmake", "TOV_HELPER_SIGN_HEX_FILE and"},
                                    std::pair{"CMakeLists.txt", "This tov_privileged_cmd carries"}}) {
    const std::string warning = SqueezeSpaces(CMakeMessage(ReadSource(file), start));
    EXPECT_NE(Texts().readme.find("\"" + warning + "\""), std::string::npos)
        << "README does not quote the warning of " << file << ": \"" << warning << "\"";
  }
  EXPECT_NE(Texts().readme.find("No records at all, while the command ran: check that " +
                                std::string(audit::LOG_SOCKET) + " exists"),
            std::string::npos);
}

// The packages that provide the command python, as the cause of its absence
// names them, are those the page and README name.
TEST(DocumentFacts, WhatProvidesPython) {
  const std::string cause(commands::PYTHON_PROVIDERS);
  const std::regex package("python-[a-z0-9-]+");
  std::vector<std::string> packages;
  for (auto it = std::sregex_iterator(cause.begin(), cause.end(), package); it != std::sregex_iterator();
       ++it) {
    packages.push_back(it->str());
  }
  ASSERT_EQ(packages.size(), 2u) << cause;
  ExpectStated("what provides python", packages, Where::PageOnly);
  for (const std::string& name : packages) {
    EXPECT_NE(Texts().readme.find(name), std::string::npos) << "README does not name " << name;
  }
  EXPECT_NE(Texts().readme.find(SqueezeSpaces(cause.substr(cause.find('(')))), std::string::npos)
      << "README does not quote the cause's end: " << cause;
}

// The page shows the auditor's check with the usage the script prints, and
// its exit statuses as the script's header states them.
TEST(DocumentFacts, AuditCheckUsage) {
  const std::string script = ReadSource("packaging/examples/tov-audit-check");
  EXPECT_NE(script.find("echo \"usage: " + std::string(manpage::AUDIT_CHECK_USAGE) + "\" >&2"),
            std::string::npos)
      << "tov-audit-check's usage is no longer " << manpage::AUDIT_CHECK_USAGE;
  EXPECT_NE(SqueezeSpaces(script).find("# Exit status: 0 nothing needs attention, 1 something does "
                                       "(it is printed), # 2 a file could not be read or the usage "
                                       "is wrong."),
            std::string::npos)
      << "tov-audit-check's exit statuses changed";
  ExpectStated("tov-audit-check",
               {std::string(manpage::AUDIT_CHECK_USAGE),
                "exits 0 when nothing needs attention, 1 when something does, 2 when a file "
                "cannot be read or the usage is wrong"},
               Where::PageOnly);
}

}  // namespace
