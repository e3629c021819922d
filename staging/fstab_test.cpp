#include "staging/user_mounts.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

namespace staging {
namespace {

namespace fs = std::filesystem;
using Points = std::vector<std::string>;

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserMountPointsOf(c.fstab), c.points);
  }
}

class UserMountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tov-mounts.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    char* real = realpath(tmpl.c_str(), nullptr);
    base_ = real;
    free(real);
    fs::create_directories(base_ + "/real/dir");
    fs::create_directory_symlink(base_ + "/real", base_ + "/link");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  std::string base_;
};

// Where users may mount, as paths the walk resolves: a link in a mount
// point's path is followed as mount(8) follows it, and a part that does not
// exist yet is taken as written.
TEST_F(UserMountsTest, PathsAsMountResolvesThem) {
  const UserMounts mounts = UserMounts::Resolve(
      {base_ + "/link/dir", base_ + "/link/missing/./x/", base_ + "/plain/../other", "media/usb", ""});
  const struct {
    std::string path;
    bool covered;
  } cases[] = {
      {base_ + "/real/dir", true},          // through the link
      {base_ + "/link/dir", true},          // as written
      {base_ + "/real/missing/x", true},    // the rest as written
      {base_ + "/other", true},             // cleaned
      {base_ + "/real", false},             // above a mount point
      {base_ + "/real/dir/sub", false},     // below one: the walk meets the mount point first
      {"/srv/stage/media/usb", true},       // relative: wherever the user stands
      {"/srv/stage/media/usbx", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<Reason> why = mounts.WhyUsersMayMountAt(c.path);
    EXPECT_EQ(why.has_value(), c.covered);
    if (why) {
      EXPECT_EQ(*why, Reason::UserMountPoint);
    }
  }
}

// Each mount's device, its root within its file system and where it is
// mounted, escapes decoded; a line that is not one is passed over.
TEST(UserMounts, ReadsTheMountsOfMountinfo) {
  const auto mounts = UserMounts::ParseMountinfo(
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "36 35 8:1 /srv/stage/tools /mnt/with\\040space rw - ext4 /dev/sda1 rw\n"
      "37 35 8:1 /a\rb /mnt/al\rias rw - ext4 /dev/sda1 rw\n"
      "garbage\n"
      "x 35 8:1 / /y rw - ext4 /dev/sda1 rw\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts.at(37).root, "/a\rb");
  EXPECT_EQ(mounts.at(37).mountPoint, "/mnt/al\rias");
  EXPECT_EQ(mounts.at(21).root, "/");
  EXPECT_EQ(mounts.at(21).mountPoint, "/proc");
  EXPECT_EQ(mounts.at(36).dev, makedev(8, 1));
  EXPECT_EQ(mounts.at(36).root, "/srv/stage/tools");
  EXPECT_EQ(mounts.at(36).mountPoint, "/mnt/with space");
}

// A directory the table of mounts cannot place (a mount made since it was
// read) might be anything: it is refused, never let through.
TEST(UserMounts, APlaceTheMountsDoNotHoldIsRefused) {
  int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(UserMounts::Resolve({}, now.str()).WhyUsersMayMountAt("/", root), std::nullopt);
  EXPECT_EQ(UserMounts::Resolve({}, "999999 1 8:1 / / rw - ext4 /dev/sda1 rw\n").WhyUsersMayMountAt("/", root),
            Reason::UnplacedMount);
  close(root);
}

// A mount point whose path someone other than root may change may be made
// to lead anywhere before the user mounts there.
TEST_F(UserMountsTest, AMountPointOthersMayRepointIsFound) {
  fs::create_directories(base_ + "/mine/usb");
  ASSERT_EQ(chown((base_ + "/mine").c_str(), 65534, 65534), 0);
  fs::create_directories(base_ + "/open/usb");
  ASSERT_EQ(chmod((base_ + "/open").c_str(), 0777), 0);
  fs::create_directories(base_ + "/sticky/usb");
  ASSERT_EQ(chmod((base_ + "/sticky").c_str(), 01777), 0);
  fs::create_directory_symlink(base_ + "/mine", base_ + "/rootslink");
  const struct {
    std::string point;
    bool movable;
  } cases[] = {
      {base_ + "/real/dir", false},
      {base_ + "/link/dir", false},            // root's link, root's directories
      {base_ + "/mine/usb", true},             // in a directory a user owns
      {base_ + "/open/usb", true},             // in one others may write
      {base_ + "/sticky/usb", false},          // root's entry of a sticky one
      {base_ + "/rootslink/usb", true},        // root's link into a user's
      {base_ + "/mine/missing/x", true},       // whoever may write there may make it
      {base_ + "/real/missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserMounts::Resolve({c.point}).MovablePoint().has_value(), c.movable) << c.point;
  }
}

TEST(UserMounts, TheBasesOfRemovableMediaAreRefusedBelowThem) {
  const UserMounts none = UserMounts::Resolve({});
  for (const char* path : {"/media/usb", "/media/alice/stick/velmora", "/run/media/alice/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(none.WhyUsersMayMountAt(path), Reason::RemovableMedia);
  }
  for (const char* path : {"/media", "/run/media", "/mediax/y", "/home/velmora/media/x"}) {
    EXPECT_EQ(none.WhyUsersMayMountAt(path), std::nullopt) << path;
  }
  // A relative "." lets users mount wherever they stand.
  EXPECT_EQ(UserMounts::Resolve({"."}).WhyUsersMayMountAt("/home/velmora"), Reason::UserMountPoint);
}

TEST_F(UserMountsTest, AMissingFstabLetsNoOneMountAndAnUnreadableOneStops) {
  std::string text = "left over";
  int errnum = 0;
  EXPECT_TRUE(ReadFstab((base_ + "/missing").c_str(), &text, &errnum));
  EXPECT_EQ(text, "");
  std::ofstream(base_ + "/fstab") << "/dev/sdb1 /a auto user 0 0\n";
  EXPECT_TRUE(ReadFstab((base_ + "/fstab").c_str(), &text, &errnum));
  EXPECT_EQ(UserMountPointsOf(text), Points{"/a"});
  EXPECT_FALSE(ReadFstab((base_ + "/real").c_str(), &text, &errnum));
  EXPECT_EQ(errnum, EISDIR);
}

}  // namespace
}  // namespace staging
