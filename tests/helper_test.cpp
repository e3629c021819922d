// tov_helper from outside: the script runs only when it is, byte for byte,
// the signed file, and it runs in the work directory with its arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/caller.h"

namespace {

using ::testing::ElementsAre;
using tovtest::Argv;
using tovtest::FullyMatches;
using tovtest::InfoLine;
using tovtest::RunResult;
using tovtest::setUidLine;
namespace fs = std::filesystem;

// The helper script staged in a work directory of the test's.
class Helper : public tovtest::RecordingTest {
 protected:
  // Each test gets its own copy, so it may change or delete the script without touching
  // HELPER_SCRIPT. work_ must be set before Script() is used, since the path is built from it.
  void SetUp() override {
    RecordingTest::SetUp();
    work_ = tovtest::MakeTempDir("tov-work");
    fs::create_directories(work_ + "/velmora/tools");
    fs::copy_file(HELPER_SCRIPT, Script());
  }
  void TearDown() override {
    tovtest::RemoveTree(work_);
    RecordingTest::TearDown();
  }
  std::string Script() const { return work_ + "/velmora/tools/tov_helper"; }
  RunResult Run(const std::string& tool, const Argv& args) const { return RunRecorded(tool, args); }

  std::string work_;
};

TEST_F(Helper, SignedScriptRunsInTheWorkDirectory) {
  // The "--" ends the tool's own flags; what follows goes to the script.
  RunResult r = Run(SIGNED_TOOL, {"tov_helper", "--workdir", work_, "--", "--entity_id", "my id"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Arg value {--entity_id}\nArg value {'my id'}\n");
  EXPECT_THAT(r.err, FullyMatches(setUidLine + InfoLine("Running validation")));
  // The quotes around 'my id' are part of the argument the interpreter receives, not just of the
  // printed line. The vector begins with python, as no sudo comes between, and the script path is
  // relative, so it only resolves from the work directory checked next.
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python", "./velmora/tools/tov_helper", "--entity_id", "'my id'"}));
  // The path is made canonical because the work directory's own path may contain symbolic links.
  EXPECT_EQ(RecordFile("cwd"), fs::canonical(work_).string() + "\n");
}

TEST_F(Helper, InterpreterStatusIsTheTools) {
  RunResult r = RunRecorded(SIGNED_TOOL, {"tov_helper", "--workdir", work_, "--py", "python3.9"},
                            {.env = {"TOV_TEST_STATUS=5"}});
  EXPECT_EQ(r.status, 5);
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python3.9", "./velmora/tools/tov_helper"}));
}

TEST_F(Helper, WorkDirectoryBehindASymbolicLinkRunsTheVerifiedFile) {
  std::string link = records_ + "-link";
  fs::create_directory_symlink(work_, link);
  RunResult r = Run(SIGNED_TOOL, {"tov_helper", "--workdir", link});
  // This removes the link itself and leaves the work directory it points to for TearDown.
  fs::remove(link);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(Helper, OneChangedByteIsRefused) {
  std::string content = tovtest::ReadFile(Script());
  // Flipping the lowest bit of the middle byte keeps the length, so a check of the size alone
  // would not notice; 0x61 becomes 0x60, for example. The script must not be empty, or there is no
  // byte to change.
  content[content.size() / 2] ^= 1;
  tovtest::WriteFile(Script(), content);
  RunResult r = Run(SIGNED_TOOL, {"tov_helper", "--workdir", work_});
  EXPECT_EQ(r.status, 99);
  EXPECT_EQ(r.out, "");
  // The error text and the time vary between runs, so the log line is matched by a pattern that
  // accepts any non-empty value for them.
  EXPECT_THAT(r.err, FullyMatches(setUidLine + InfoLine("Running validation") +
                                  R"(\{"level":"error","error":"[^"]+","time":"[^"]+","message":"Failed to verify"\}\n)" +
                                  "tov_helper " + work_ + "/velmora/tools/tov_helper did not match signature"));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Helper, ScriptThatCannotBeReadIsRefused) {
  fs::remove(Script());
  // A directory takes the script's place: the name exists, but there is no file content to verify.
  fs::create_directory(Script());
  RunResult r = Run(SIGNED_TOOL, {"tov_helper", "--workdir", work_});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(r.err.ends_with("Untrusted staging path: " + Script() + " is not a regular file\n"))
      << r.err;

  std::string missing = work_ + "/missing";
  // The trailing slash checks how the path is joined: "missing/" must give
  // "missing/velmora/tools/tov_helper" in the message, without a double slash.
  r = Run(SIGNED_TOOL, {"tov_helper", "--workdir", missing + "/"});
  EXPECT_EQ(r.status, 99);
  std::string path = missing + "/velmora/tools/tov_helper";
  EXPECT_TRUE(r.err.ends_with("Failed to get signature from '" + path + "': open " + path +
                              ": no such file or directory"))
      << r.err;
  EXPECT_TRUE(Calls().empty());
}

// An element missing before a ".." stops the open, although the cleaned
// path leads to the script: the message names the path as written, not a
// file that is there.
TEST_F(Helper, AMissingElementBeforeDotDotIsNamedAsWritten) {
  // The second row uses the bare directory name as a relative work directory, which only resolves
  // because that run starts in its parent.
  const std::string name = fs::path(work_).filename().string();
  // One row ends in a slash and the other does not. Both must be named with exactly one slash
  // before "velmora" and with "nosuch/.." still in place.
  const struct {
    std::string workDir;
    std::string cwd;
    std::string named;
  } cases[] = {
      {work_ + "/nosuch/../", "/", work_ + "/nosuch/../velmora/tools/tov_helper"},
      {name + "/nosuch/..", fs::path(work_).parent_path().string(),
       name + "/nosuch/../velmora/tools/tov_helper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workDir);
    RunResult r = RunRecorded(SIGNED_TOOL, {"tov_helper", "--workdir", c.workDir}, {.cwd = c.cwd});
    EXPECT_EQ(r.status, 99);
    EXPECT_TRUE(r.err.ends_with("Failed to get signature from '" + c.named + "': open " + c.named +
                                ": no such file or directory"))
        << r.err;
  }
  EXPECT_TRUE(Calls().empty());
}

// The key loads, but the signature built in is no hexadecimal text.
TEST_F(Helper, SignatureThatIsNotHexadecimalIsRefused) {
  RunResult r = Run(BAD_SIGNATURE_TOOL, {"tov_helper", "--workdir", work_});
  EXPECT_EQ(r.status, 99);
  EXPECT_EQ(r.out, "");
  // A signature that cannot be decoded has its own message, apart from the "did not match
  // signature" of a changed script. Offset 5 counts from zero, so five characters were accepted
  // before the bad one.
  EXPECT_THAT(r.err, FullyMatches(setUidLine + InfoLine("Running validation") +
                                  "Unable to decode hex to byte data: invalid hexadecimal digit at offset 5"));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Helper, HalfPlaceholderBuildVerifiesAndFails) {
  RunResult r = Run(HALFSIGNED_TOOL, {"tov_helper", "--workdir", work_});
  EXPECT_EQ(r.status, 99);
  // The missing key is only logged; the run goes on to the comparison and ends there. A build with
  // only half its values set must refuse the script, not skip the check as the placeholder build
  // does.
  EXPECT_THAT(r.err, ::testing::HasSubstr(R"("message":"Key has not been loaded yet"})"));
  EXPECT_TRUE(r.err.ends_with(" did not match signature")) << r.err;
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Helper, PlaceholderBuildSkipsValidation) {
  // This text is not the signed script, so status 0 below shows that its content was not checked.
  tovtest::WriteFile(Script(), "anything at all\n");
  RunResult r = Run(STUB_TOOL, {"tov_helper", "--workdir", work_, "--relpath", "velmora/tools/tov_helper"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, FullyMatches(setUidLine + InfoLine("Skipping validation")));
  // A path given with --relpath reaches the interpreter as written, whereas the default one
  // arrives with "./" in front.
  EXPECT_THAT(Calls(), ElementsAre(Argv{"python", "velmora/tools/tov_helper"}));
}

// What the tool does now when the interpreter cannot start: status 255,
// and no reason beyond the log lines.
TEST_F(Helper, InterpreterThatCannotStartExits255) {
  // Both rows get past the flag checks: python3.7 has an accepted form and is merely not found.
  // The stub build skips validation, so the failure comes from the start itself and not from the
  // signature.
  const std::pair<std::string, Argv> cases[] = {
      {"an interpreter not on the trusted search path", {"--workdir", work_, "--py", "python3.7", "--", "a"}},
      {"a work directory that does not exist", {"--workdir", work_ + "/missing", "--", "a"}},
  };
  for (const auto& [name, flags] : cases) {
    Argv args{"tov_helper"};
    args.insert(args.end(), flags.begin(), flags.end());
    RunResult r = Run(STUB_TOOL, args);
    EXPECT_EQ(r.status, 255) << name;
    // The arguments are printed before the start is tried, so this line appears although nothing
    // runs.
    EXPECT_EQ(r.out, "Arg value {a}\n") << name;
    EXPECT_THAT(r.err, FullyMatches(setUidLine + InfoLine("Skipping validation"))) << name;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Helper, RefusedArgumentsReadAndRunNothing) {
  // The ".." rule looks at the text and not at where the path leads:
  // "velmora/../velmora/tools/tov_helper" names the real script and is still refused.
  const std::pair<Argv, std::string> cases[] = {
      {{"--relpath", "/tmp/x"}, "--relpath must be relative to the work directory\n"},
      {{"--relpath", "../x"}, "--relpath must not contain \"..\"\n"},
      {{"--relpath", "velmora/../velmora/tools/tov_helper"}, "--relpath must not contain \"..\"\n"},
      {{"--py", "/tmp/x"}, "--py must be python, optionally followed by a version such as python3.9\n"},
      {{"--py", "sh"}, "--py must be python, optionally followed by a version such as python3.9\n"},
      {{"--workdir="}, "--workdir must not be empty\n"},
      {{"--workdir=-"}, "--workdir must not begin with \"-\"\n"},
      {{"--relpath", "-c"}, "--relpath must not begin with \"-\"\n"},
  };
  for (const auto& [flags, message] : cases) {
    // Running both builds shows that these refusals do not depend on whether the signature is
    // checked.
    for (const char* tool : {SIGNED_TOOL, STUB_TOOL}) {
      // A valid work directory comes first, so in the --workdir rows the flag is given twice and
      // the later value is the one refused.
      Argv args{"tov_helper", "--workdir", work_};
      args.insert(args.end(), flags.begin(), flags.end());
      RunResult r = Run(tool, args);
      EXPECT_EQ(r.status, 99) << flags[0];
      EXPECT_EQ(r.out, "");
      EXPECT_THAT(r.err, FullyMatches(setUidLine + tovtest::Literal(message))) << flags[0];
      // Neither "Running validation" nor "Skipping validation" may appear, which places the
      // refusal before that stage.
      EXPECT_EQ(r.err.find("validation"), std::string::npos);
    }
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Helper, WordsThatLookLikeFlagsNeedTheTerminator) {
  // Without "--" the word is parsed as one of the tool's own flags. That is a usage error with
  // status 1, unlike the 99 for a known flag with a refused value.
  RunResult r = Run(STUB_TOOL, {"tov_helper", "--workdir", work_, "--ref_name", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith("Error: unknown flag: --ref_name\n"));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
