// The manual page and SECURITY.md state the same facts as the code: the
// environment a set-user-id start hands its children, their PATH, the rules
// of the helper's staging tree, and the records in the system log. Each fact
// is taken from the code (by asking it, or from its constants and sources)
// and looked for in both texts, so that a change to either side fails here
// with the name of the fact that drifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audit/log_socket.h"
#include "audit/record.h"
#include "packaging/man_page.h"
#include "staging/refusal.h"
#include "tov_privileged_cmd/cmd/root_command.h"
#include "tovexec/child_state.h"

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
};

const Documents& Texts() {
  static const Documents texts = [] {
    cli::Command& root = commands::BuildTree();
    manpage::PrepareTree(root);
    const std::string page = manpage::ManPage(root, {.program = "tov_privileged_cmd",
                                                     .version = "1",
                                                     .installGroup = "tov",
                                                     .trustedPath = "/bin"});
    return Documents{PlainPage(page), PlainMarkdown(ReadSource("SECURITY.md"))};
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
  for (const std::string& reason : staging::AllReasonTexts()) reasons.push_back("\"" + reason + "\"");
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
  const std::string records =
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
