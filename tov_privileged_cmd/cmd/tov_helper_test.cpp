#include "tov_privileged_cmd/cmd/tov_helper.h"

#include <gtest/gtest.h>

#include "tov_privileged_cmd/cmd/tov_helper_sign.h"

namespace commands {
namespace {

TEST(IsInterpreterName, Cases) {
  for (const char* ok : {"python", "python3", "python3.9", "python3.11.2"}) {
    EXPECT_TRUE(IsInterpreterName(ok)) << ok;
  }
  for (const char* bad : {"", "/tmp/x", "python/../sh", "pythonx", "python3a", "python.3", "sh",
                          "python3.9 -c", "/usr/bin/python", "Python"}) {
    EXPECT_FALSE(IsInterpreterName(bad)) << bad;
  }
}

TEST(InterpreterArgs, QuotesWordsWithSpacesOnly) {
  EXPECT_EQ(InterpreterArgs("./velmora/tools/tov_helper", {"--entity_id", "my id", "it's", "a 'b' c"}),
            (std::vector<std::string>{"./velmora/tools/tov_helper", "--entity_id", "'my id'", "it's",
                                      "'a 'b' c'"}));
  EXPECT_EQ(InterpreterArgs("x", {}), std::vector<std::string>{"x"});
}

// The kernel takes "tov_helper/" and "tov_helper/." for a directory: the
// interpreter gets the path without that ending, anything else unchanged.
TEST(ScriptArgument, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"./velmora/tools/tov_helper", "./velmora/tools/tov_helper"},
      {"velmora//tools/./tov_helper", "velmora//tools/./tov_helper"},
      {"velmora/tools/tov_helper/", "velmora/tools/tov_helper"},
      {"./velmora/tools/tov_helper//./", "velmora/tools/tov_helper"},
      {"tov_helper/.", "tov_helper"},
      {".", "."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ScriptArgument(in), out) << in;
}

// Whatever the interpreter gets must not begin with "-": "./-c/." reaches it
// as "-c", its option to run the words after it as code.
TEST(ReadAsAnOption, TheFlagAndTheArgumentMadeOfIt) {
  const std::pair<std::string, bool> cases[] = {
      {"-c", true},
      {"-m", true},
      {"--", true},
      {"./-c/.", true},
      {"./-c/", true},
      {"./--/.", true},
      {".//-c//./", true},
      {"-c/tov_helper", true},
      {"./-c", false},
      {"velmora/-c/", false},
      {"./velmora/tools/tov_helper", false},
      {"velmora/tools/tov_helper/", false},
      {".", false},
  };
  for (const auto& [relPath, option] : cases) EXPECT_EQ(ReadAsAnOption(relPath), option) << relPath;
}

// Only plain "python", which no distribution's Python installs by itself,
// gets the packages that provide it added to the cause of its absence.
TEST(ExplainMissingInterpreter, NamesWhatProvidesPlainPython) {
  const std::string nowhere = "/nonexistent/tov_helper_test";
  for (const char* python : {"python", "python3", "python3.9"}) {
    tovexec::ChildCommand child = tovexec::CommandContext(tovexec::Background(), nowhere, python, {"x"});
    ASSERT_TRUE(child.lookupFailed) << python;
    const std::string cause = child.failure;
    ExplainMissingInterpreter(python, child);
    if (std::string_view(python) == "python") {
      EXPECT_EQ(child.failure, cause + std::string(PYTHON_PROVIDERS));
      EXPECT_EQ(child.failure.find(';'), std::string::npos) << "a record would show it as \\x3b";
    } else {
      EXPECT_EQ(child.failure, cause) << python;
    }
  }
  // A python that was found has no cause to add to.
  tovexec::ChildCommand found = tovexec::CommandContext(tovexec::Background(), nowhere, "/usr/bin/python", {});
  ASSERT_FALSE(found.lookupFailed);
  ExplainMissingInterpreter("python", found);
  EXPECT_EQ(found.failure, "");
}

TEST(BuiltInTexts, TrimmedOrThePlaceholder) {
  EXPECT_EQ(BuiltInSignHex(std::nullopt), "TEMPLATE");
  EXPECT_EQ(BuiltInPublicKey(std::nullopt), "KEY");
  EXPECT_EQ(BuiltInSignHex(" \t00ff\r\n"), "00ff");
  EXPECT_EQ(BuiltInPublicKey("\n-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY-----\n\n"),
            "-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY-----");
  // A file given but empty is no placeholder: such a build refuses every script.
  EXPECT_EQ(BuiltInSignHex(" \n"), "");
}

TEST(ClassifyHelperSignature, PlaceholderOnlyWhenBothAre) {
  const struct {
    std::string_view hex, key;
    HelperSignature want;
  } cases[] = {
      {"TEMPLATE", "KEY", HelperSignature::Placeholder},
      {"TEMPLATE", "-----BEGIN PUBLIC KEY-----", HelperSignature::Incomplete},
      {"00ff", "KEY", HelperSignature::Incomplete},
      {"00ff", "-----BEGIN PUBLIC KEY-----", HelperSignature::Real},
      {"template", "key", HelperSignature::Real},
      {"", "", HelperSignature::Real},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyHelperSignature(c.hex, c.key), c.want) << c.hex << " / " << c.key;
  }
}

}  // namespace
}  // namespace commands
