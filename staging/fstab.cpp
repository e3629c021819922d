#include "staging/fstab.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "base/fd_io.h"

namespace staging {

namespace {

// What ends a field of an fstab line, as mount(8) reads it: a blank or a
// tab. Any other white space (\r, \v, \f) belongs to the field, as it
// does for mount(8), except at the end of a line, where it is dropped.
constexpr std::string_view FSTAB_BLANKS = " \t";
constexpr std::string_view LINE_END_SPACE = " \t\r\v\f";

// The options with which mount(8), or udisks2, mounts an entry for a user.
constexpr std::string_view USER_OPTIONS[] = {"user", "users", "owner", "group", "x-udisks-auth"};

// `field` of an fstab line with each octal escape ("\040" for a space)
// turned into its byte; as mount(8) reads them, a first digit above 3 wraps
// ("\565" is "u").
std::string Unescape(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The fields of a line, the white space at its end dropped.
std::vector<std::string_view> Fields(std::string_view line) {
  line = line.substr(0, line.find_last_not_of(LINE_END_SPACE) + 1);
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t start = line.find_first_not_of(FSTAB_BLANKS);
    if (start == std::string_view::npos) return fields;
    line.remove_prefix(start);
    std::size_t end = line.find_first_of(FSTAB_BLANKS);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end);
  }
}

// Does the options field, its escapes decoded as mount(8) decodes them, let
// a user mount? An option given a value ("user=name") counts as well.
// mount(8) reads the decoded field as a C string, so a NUL, written or
// decoded ("user\000"), ends it there.
bool LetsUsersMount(std::string_view field) {
  const std::string decoded = Unescape(field);
  std::string_view options = decoded;
  options = options.substr(0, options.find('\0'));
  while (true) {
    std::size_t comma = options.find(',');
    std::string_view option = options.substr(0, comma);
    option = option.substr(0, option.find('='));
    for (std::string_view user : USER_OPTIONS) {
      if (option == user) return true;
    }
    if (comma == std::string_view::npos) return false;
    options.remove_prefix(comma + 1);
  }
}

}  // namespace

bool ReadFstab(const char* path, FstabText* out, int* errnum) {
  out->text.clear();
  out->othersMayRead = true;
  if (!base::ReadFile(path, std::numeric_limits<std::size_t>::max(), &out->text, errnum)) {
    out->text.clear();
    return *errnum == ENOENT;
  }
  struct stat st;
  out->othersMayRead = stat(path, &st) == 0 && (st.st_mode & S_IROTH) != 0;
  return true;
}

std::vector<std::string> UserMountPointsOf(std::string_view fstab) {
  std::vector<std::string> points;
  while (!fstab.empty()) {
    std::size_t newline = fstab.find('\n');
    std::vector<std::string_view> fields = Fields(fstab.substr(0, newline));
    fstab = newline == std::string_view::npos ? std::string_view() : fstab.substr(newline + 1);
    if (fields.size() < 4 || fields[0].starts_with('#') || !LetsUsersMount(fields[3])) continue;
    points.push_back(Unescape(fields[1]));
  }
  return points;
}

bool LetsNoUserMount(std::string_view fstab, Refusal* why) {
  const std::vector<std::string> points = UserMountPointsOf(fstab);
  if (points.empty()) return true;
  return Refuse(points.front(), Reason::FstabLetsUsersMount, why);
}

}  // namespace staging
