/*
 * Checks how flags are defined, refused, shared between sets and assigned from text. The tests
 * bind flags to local variables, so an assignment can be seen in the variable as well as in the
 * record. Each test builds its own sets, so no state passes from one to the next.
 */
#include <gtest/gtest.h>

#include "cli/flag.h"

namespace {

TEST(FlagSetTest, DefinitionSetsTheVariableAndTheDefaultText) {
  cli::FlagSet set;
  // Starts true so that the default of false can be seen to overwrite it.
  bool force = true;
  std::string dir;
  cli::Flag* f = set.DefineBool(&force, "force", 'f', false, "Force remove");
  cli::Flag* w = set.DefineText(&dir, "workdir", "/home/velmora/tov_staging", "Work directory");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(force);
  EXPECT_EQ(dir, "/home/velmora/tov_staging");
  EXPECT_EQ(f->defaultText, "false");
  EXPECT_EQ(f->impliedValue, "true");
  EXPECT_EQ(w->defaultText, "/home/velmora/tov_staging");
  EXPECT_EQ(w->impliedValue, "");
  EXPECT_EQ(set.Lookup("force"), f);
  EXPECT_EQ(set.FindShorthand('f'), f);
  // Both kinds of lookup respect case, and 0 finds nothing even though workdir has no shorthand.
  EXPECT_EQ(set.FindShorthand('F'), nullptr);
  EXPECT_EQ(set.FindShorthand(0), nullptr);
  EXPECT_EQ(set.Lookup("Force"), nullptr);
}

TEST(FlagSetTest, RedefinitionIsRefusedAndChangesNothing) {
  cli::FlagSet set;
  bool a = false;
  bool b = false;
  set.DefineBool(&a, "all", 'a', false, "");
  // Differs from the default offered below, so a refused definition that still wrote to b would be
  // caught.
  b = true;
  EXPECT_EQ(set.DefineBool(&b, "all", 0, false, ""), nullptr);
  EXPECT_EQ(set.DefineBool(&b, "other", 'a', false, ""), nullptr);
  EXPECT_TRUE(b);
  EXPECT_EQ(set.All().size(), 1u);
}

TEST(FlagSetTest, SharedFlagsKeepTheirRecord) {
  cli::FlagSet owner;
  cli::FlagSet view;
  std::string path;
  cli::Flag* p = owner.DefineText(&path, "path", 'p', "", "Path");
  owner.MarkRequired("path");
  view.AddFlag(p);
  // The second add finds the name taken and leaves a single entry.
  view.AddFlag(p);
  ASSERT_EQ(view.All().size(), 1u);
  EXPECT_TRUE(view.Lookup("path")->required);
  std::string err;
  ASSERT_TRUE(view.Lookup("path")->Set("/x", &err));
  EXPECT_EQ(path, "/x");
  EXPECT_TRUE(p->changed);
  {
    cli::FlagSet passing;  // a set that shares the flag goes; the record stays
    passing.AddFlag(p);
    EXPECT_FALSE(passing.Empty());
  }
  EXPECT_EQ(owner.Lookup("path"), p);
  EXPECT_EQ(p->name, "path");
  EXPECT_FALSE(owner.MarkRequired("nope"));
}

TEST(FlagTest, BooleanSpellings) {
  cli::FlagSet set;
  bool v = false;
  cli::Flag* f = set.DefineBool(&v, "force", 'f', false, "");
  std::string err;
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    // Each round starts from the opposite value, so a Set that wrote nothing would fail the check.
    v = false;
    EXPECT_TRUE(f->Set(yes, &err)) << yes;
    EXPECT_TRUE(v) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    v = true;
    EXPECT_TRUE(f->Set(no, &err)) << no;
    EXPECT_FALSE(v) << no;
  }
  // The accepted words above set changed; clearing it lets the last check show that rejected words
  // leave it alone.
  f->changed = false;
  for (const char* bad : {"no", "yes", "tRUE", "", " true", "2"}) {
    EXPECT_FALSE(f->Set(bad, &err)) << bad;
  }
  EXPECT_FALSE(f->changed);
}

TEST(FlagTest, RejectedValueMessageNamesTheFlag) {
  cli::FlagSet set;
  bool v = false;
  std::string err;
  EXPECT_FALSE(set.DefineBool(&v, "force", 'f', false, "")->Set("no", &err));
  EXPECT_EQ(err, R"(invalid argument "no" for "-f, --force" flag: bool: parsing "no": invalid syntax)");
  // Without a shorthand the label is the long name alone, and the control byte must appear escaped
  // in the message.
  EXPECT_FALSE(set.DefineBool(&v, "no-descriptions", false, "")->Set("\x1b", &err));
  EXPECT_EQ(err,
            R"(invalid argument "\x1b" for "--no-descriptions" flag: bool: parsing "\x1b": invalid syntax)");
}

TEST(FlagTest, EmptyTextIsAnAssignment) {
  cli::FlagSet set;
  std::string nic = "x";
  cli::Flag* f = set.DefineText(&nic, "nic", 'n', "", "");
  std::string err;
  // An empty value still sets changed, which is what the required-flag test in an execution looks
  // at.
  ASSERT_TRUE(f->Set("", &err));
  EXPECT_EQ(nic, "");
  EXPECT_TRUE(f->changed);
}

}  // namespace
