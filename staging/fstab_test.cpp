#include "staging/fstab.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"

namespace staging {
namespace {

namespace fs = std::filesystem;
using Points = std::vector<std::string>;
using namespace std::string_literals;

// The mount points of entries that let users mount, by the usual rules of
// the file, as mount(8) reads them.
TEST(UserMountPointsOf, ReadsTheFileAsMountDoes) {
  const struct {
    const char* name;
    std::string fstab;
    Points points;
  } cases[] = {
      {"each of the options",
       "/dev/sdb1 /a auto user,noauto 0 0\n"
       "/dev/sdb2 /b auto noauto,users 0 0\n"
       "/dev/sdb3 /c auto owner\n"
       "/dev/sdb4 /with\\040space auto group,ro 0 0",
       {"/a", "/b", "/c", "/with space"}},
      {"blanks and tabs", "  /dev/sdb1\t \t/a  auto\tdefaults,user  0\t0\n", {"/a"}},
      {"comments and blank lines", "# /dev/sdb1 /a auto user 0 0\n\n  \t# /dev/sdb1 /b auto user 0 0\n",
       {}},
      {"options that only look alike",
       "/dev/sda1 /a ext4 defaults,user_xattr,nouser 0 1\n"
       "/dev/sdb1 /b auto userspace,groups 0 0\n"
       "/dev/sdb1 /c user defaults 0 0\n",
       {}},
      // mount(8) decodes the options' escapes and ends a line's last field
      // at a carriage return; an option with a value counts.
      {"options spelled as mount reads them",
       "/dev/sdb1 /a tmpfs us\\145r 0 0\n"
       "/dev/sdb2 /b tmpfs noauto,\\165sers\n"
       "/dev/sdb3 /c tmpfs user\r\n"
       "/dev/sdb4 /with\\040space auto owner=x 0 0\n",
       {"/a", "/b", "/c", "/with space"}},
      // A first octal digit above 3 wraps, as mount(8) reads it: "\565" is "u".
      {"an escape that wraps", "/dev/sdb1 /a tmpfs \\565ser 0 0\n", {"/a"}},
      {"no options field", "/dev/sdb1 /a auto\n", {}},
      {"a relative mount point", "/dev/sdb1 media/usb auto user 0 0\n", {"media/usb"}},
      // Only a blank or a tab ends a field, as for mount(8); other white
      // space belongs to it, but at the end of a line.
      {"white space inside a mount point", "/dev/sdb1 /x\ry\vz\fw ext2 noauto,user 0 0\n",
       {"/x\ry\vz\fw"}},
      // udisks2 mounts such an entry for a local user who asks.
      {"udisks2's option", "UUID=1234 /srv/disk ext4 noauto,x-udisks-auth 0 0\n"
                           "UUID=5678 /srv/other ext4 x-udisks-auth=x 0 0\n"
                           "UUID=9abc /srv/not ext4 x-udisks-authx,x-gvfs-show 0 0\n",
       {"/srv/disk", "/srv/other"}},
      // mount(8) reads the decoded options as a C string: a NUL ends them.
      {"a NUL in the options, decoded or as it stands",
       "/dev/sdb1 /a tmpfs user\\000 0 0\n/dev/sdb2 /b tmpfs users\0junk 0 0\n"s,
       {"/a", "/b"}},
      {"a pair, one inside the other, in the file's order",
       "/dev/sdc1 /x/y auto user 0 0\n/dev/sdb1 /x auto user 0 0\n", {"/x/y", "/x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserMountPointsOf(c.fstab), c.points);
  }
}

// One entry that lets a user mount refuses every tree, whatever its path
// is like and wherever it lies: the refusal names its mount point as
// mount(8) reads it, and the first of several.
TEST(LetsNoUserMount, AnyUserEntryRefusesAndIsNamed) {
  const struct {
    const char* name;
    std::string fstab;
    std::string named;  // empty: no refusal
  } cases[] = {
      {"no user entry", "/dev/sda1 / ext4 defaults,user_xattr 0 1\n# /dev/sr0 /media/cdrom0 udf user\n",
       ""},
      {"an empty file", "", ""},
      {"the installer's cdrom line", "/dev/sr0        /media/cdrom0   udf,iso9660 user,noauto     0       0\n",
       "/media/cdrom0"},
      {"the outer of a nested pair first", "/dev/sdb1 /x auto user 0 0\n/dev/sdc1 /x/y auto user 0 0\n",
       "/x"},
      {"a mount point through a link, not resolved", "/dev/sdb1 /srv/link/../usb auto users 0 0\n",
       "/srv/link/../usb"},
      {"a relative mount point, as written", "/dev/sdb1 usb auto owner 0 0\n", "usb"},
      {"escapes decoded, other bytes kept", "/dev/sdb1 /a\\040b\rc auto group 0 0\n", "/a b\rc"},
      {"udisks2's option", "UUID=1 /srv/d ext4 x-udisks-auth 0 0\n", "/srv/d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Refusal why;
    EXPECT_EQ(LetsNoUserMount(c.fstab, &why), c.named.empty());
    EXPECT_EQ(why.path, c.named);
    EXPECT_EQ(why.errnum, 0);
    EXPECT_EQ(why.reason, c.named.empty() ? "" : "is where /etc/fstab lets users mount: no staging tree is trusted while it does");
  }
}

// A missing file holds no entry; one that exists and cannot be read stops
// the check. Whether others may read it decides what a message may name.
TEST(ReadFstab, MissingIsEmptyUnreadableStops) {
  std::string tmpl = (fs::temp_directory_path() / "tov-fstab.XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  FstabText fstab{.text = "left over", .othersMayRead = false};
  int errnum = 0;
  EXPECT_TRUE(ReadFstab((dir + "/missing").c_str(), &fstab, &errnum));
  EXPECT_EQ(fstab.text, "");
  std::ofstream(dir + "/fstab") << "/dev/sdb1 /a auto user 0 0\n";
  ASSERT_EQ(chmod((dir + "/fstab").c_str(), 0644), 0);
  EXPECT_TRUE(ReadFstab((dir + "/fstab").c_str(), &fstab, &errnum));
  EXPECT_EQ(UserMountPointsOf(fstab.text), Points{"/a"});
  EXPECT_TRUE(fstab.othersMayRead);
  ASSERT_EQ(chmod((dir + "/fstab").c_str(), 0640), 0);
  EXPECT_TRUE(ReadFstab((dir + "/fstab").c_str(), &fstab, &errnum));
  EXPECT_FALSE(fstab.othersMayRead);
  EXPECT_FALSE(ReadFstab(dir.c_str(), &fstab, &errnum));
  EXPECT_EQ(errnum, EISDIR);
  EXPECT_EQ(fstab.text, "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace staging
