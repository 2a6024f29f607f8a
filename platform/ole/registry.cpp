// The file-backed registry; the format and the locking are described in registry.h.
#include "platform/ole/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/fileio/file_name.h"
#include "platform/fileio/file_size_limit.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/trace.h"

namespace ole {
namespace {

// Keeps the registry as a sorted map from key path to values, reads it from a text file and writes
// it back whole. parse turns the text into keys through make_key, and serialize writes the map out
// in its order. Both ways of saving resolve the file name, make the folder, take the lock and swap
// in a new file; update also loads inside the lock, so its change works on the current content.
// Only ASCII letters are folded when keys are compared. Lookups answer a malformed path with
// nothing, while creating a key throws for it.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Never returns, so callers may use an optional straight after testing it with this call.
[[noreturn]] void fail(HRESULT code, const std::string& message) {
  throw ComError(code, from_utf8(message), u"Registry");
}

// The key path without leading or trailing separators; nullopt when a component is empty.
std::optional<std::string> normalized(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.empty() || key.find("\\\\") != std::string_view::npos) return std::nullopt;
  return std::string(key);
}

// Every key's parents are keys too, each holding its own path, so a key path costs memory
// in the square of its depth; these limits (the platform's own name length, and a depth far
// beyond any registration) keep a damaged file from costing more than a small multiple of
// its size.
constexpr std::size_t MaxKeyDepth = 32;
constexpr std::size_t MaxKeyNameLength = 255;

// Why a normalized key path is beyond the limits, or nothing.
std::optional<std::string> beyond_limits(std::string_view key) {
  // Takes one name off the front each round. Lengths count bytes, so a UTF-8 letter may count more
  // than once: a name of 255 bytes passes and one of 256 does not. A path of 32 names passes; the
  // 33rd name raises depth to 33 and is refused.
  std::size_t depth = 0;
  while (true) {
    ++depth;
    const std::size_t sep = key.find('\\');
    if (key.substr(0, sep).size() > MaxKeyNameLength)
      return "a key name longer than " + std::to_string(MaxKeyNameLength) + " bytes";
    if (depth > MaxKeyDepth)
      return "a key path deeper than " + std::to_string(MaxKeyDepth) + " keys";
    if (sep == std::string_view::npos) return std::nullopt;
    key.remove_prefix(sep + 1);
  }
}

// The gate for keys made in code. It applies the same limits as parse, so a key accepted here
// cannot be refused for its depth or name length when the saved file is loaded again.
std::string checked_key(std::string_view key) {
  auto k = normalized(key);
  if (!k) fail(E_INVALIDARG, "not a registry key path: \"" + std::string(key) + "\"");
  if (auto why = beyond_limits(*k)) fail(E_INVALIDARG, *why);
  return *k;
}

bool needs_escape(unsigned char c) {
  // '%' must be among these because it opens an escape, and line breaks (below 0x20) because they
  // would end the item in the middle.
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '@';
}

std::string escaped(std::string_view s) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // The unsigned type keeps the shift below from going negative for bytes of 0x80 and up, which
    // pass through unchanged as UTF-8. A line feed, 0x0A, splits into 0 and 10 and becomes %0A.
    auto c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out.push_back('%');
      out.push_back(Hex[c >> 4]);
      out.push_back(Hex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// Accepts small letters too, which escaped never writes but a file edited by hand may hold. -1
// marks a character that is no hex digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, "%4" does not.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%41" gives 4 << 4 | 1 = 65, the letter A. The result is not scanned again, so "%2541" ends
    // as the text "%41".
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

std::string describe(const std::filesystem::path& path) {
  return path.empty() ? std::string("<registry text>") : path.string();
}

std::string errno_text(int e) {
  return std::strerror(e);
}

// An exclusive flock on "<path>.lock", held for its lifetime.
class FileLock {
 public:
  // The lock sits on a file of its own because saving renames a new file over the target: a lock
  // on the target would stay with the replaced file, and the next writer would lock another one.
  // The lock file is left in place after use, since removing it would split waiting writers in the
  // same way.
  explicit FileLock(const std::filesystem::path& target) {
    std::filesystem::path lock_path = target;
    lock_path += ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fail(REGDB_E_WRITEREGDB, lock_path.string() + ": " + errno_text(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // close may change errno, so it is kept first. The destructor does not run when the
      // constructor throws, which is why the descriptor is closed here.
      int e = errno;
      ::close(fd_);
      fail(REGDB_E_WRITEREGDB, lock_path.string() + ": " + errno_text(e));
    }
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  // A copy would unlock and close the same descriptor a second time.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// write may take only part of the bytes, so the rest is offered again until none is left. An
// interrupted call is simply repeated.
void write_all(int fd, std::string_view bytes, const std::string& where) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(REGDB_E_WRITEREGDB, where + ": " + errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A name with a NUL in it would reach another file (platform/fileio/file_name.h).
void check_name(const std::filesystem::path& path, HRESULT code) {
  if (!fileio::names_a_file_whole(path.native()))
    fail(code, fileio::shown_name(path.native()) + ": bad file name");
}

// The file a path names: a symbolic link is followed, so that saving keeps the link and
// every writer locks the same file.
std::filesystem::path resolved(const std::filesystem::path& path) {
  check_name(path, REGDB_E_WRITEREGDB);
  std::error_code ec;
  // A path that does not exist yet is no link and is used as given; so is a link that cannot be
  // resolved.
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : target;
}

// Replaces target by bytes: a temporary file in the same folder, flushed, then renamed,
// keeping the old file's permissions.
void replace_file(const std::filesystem::path& target, std::string_view bytes) {
  const fileio::FileSizeSignalBlock quiet_file_size_limit;
  struct stat old_stat {};
  const bool had_file = ::stat(target.c_str(), &old_stat) == 0;
  std::filesystem::path folder = target.parent_path();
  std::random_device random;
  // The temporary file must share the target's folder, since rename replaces a file in one step
  // only within one file system.
  std::filesystem::path temp = target;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(random());
  // O_EXCL makes the open fail if the name is already taken, so another writer's temporary file is
  // never overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail(REGDB_E_WRITEREGDB, temp.string() + ": " + errno_text(errno));
  try {
    // The mode given to open is cut down by the umask; fchmod sets the old bits exactly. The mask
    // drops the file type: 0100640 becomes 0640.
    if (had_file) ::fchmod(fd, old_stat.st_mode & 07777);
    write_all(fd, bytes, temp.string());
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on a file with missing content.
    if (::fsync(fd) != 0) fail(REGDB_E_WRITEREGDB, temp.string() + ": " + errno_text(errno));
    if (::close(fd) != 0) {
      // The descriptor counts as gone even when close fails, so the handler below must not close
      // it again.
      fd = -1;
      fail(REGDB_E_WRITEREGDB, temp.string() + ": " + errno_text(errno));
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0)
      fail(REGDB_E_WRITEREGDB, target.string() + ": " + errno_text(errno));
  } catch (...) {
    // Reached before the rename has taken effect, so the old file is still whole and only the
    // temporary one goes.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed is passed over: the new content is already in place,
  // and throwing would report a save that happened as failed.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Has to run before FileLock, whose lock file is created in this same folder. A bare file name has
// no parent and needs nothing.
void ensure_folder(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail(REGDB_E_WRITEREGDB, folder.string() + ": " + ec.message());
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  check_name(path, REGDB_E_READREGDB);
  std::error_code ec;
  // Only a definite "no such file" counts as missing. When the check itself fails, the code goes
  // on to the open, so that a file out of reach is not taken for an empty registry, which update()
  // would then write over it.
  if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(REGDB_E_READREGDB, path.string() + ": cannot be opened for reading");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) fail(REGDB_E_READREGDB, path.string() + ": read error");
  return buffer.str();
}

}  // namespace

// Compares folded bytes as unsigned values, and puts the shorter text first when one begins the
// other. So a key sorts before those below it, and all keys sharing a prefix lie together, which
// delete_tree and subkeys rely on.
bool Registry::CaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

std::filesystem::path Registry::default_path() {
  // A variable that is set but empty counts as not set, here and in the ones below.
  if (const char* explicit_path = std::getenv("SCRIVORA_REGISTRY"); explicit_path && *explicit_path)
    return explicit_path;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::filesystem::path(config) / "scrivora" / "registry.txt";
  const char* home = std::getenv("HOME");
  // Without a home folder the path is relative to the working folder.
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "scrivora" /
         "registry.txt";
}

std::filesystem::path Registry::system_path() {
  if (const char* explicit_path = std::getenv("SCRIVORA_SYSTEM_REGISTRY");
      explicit_path && *explicit_path)
    return explicit_path;
  return "/etc/scrivora/registry.txt";
}

// Throws when either file is damaged.
Registry Registry::load_merged() {
  Registry merged = load(system_path());
  const Registry user = load_default();
  for (const auto& [id, key] : user.keys_) {
    Key& target = merged.make_key(key.path);
    // The values are replaced as a set, not name by name: if the system key has @=a and x=b and
    // the user's has only @=c, x is gone from the result. A user key without values leaves the
    // system's as they are.
    if (!key.values.empty()) target.values = key.values;
  }
  merged.path_ = user.path_;
  return merged;
}

Registry Registry::load(const std::filesystem::path& path) {
  auto text = read_file(path);
  Registry r = text ? parse(*text, path) : Registry();
  // Needed for the missing file, where parse did not run: save() on the empty registry then writes
  // to this path.
  r.path_ = path;
  trace(TraceChannel::Registry, [&] {
    return text ? "read " + path.string() + " (" + std::to_string(r.keys_.size()) + " keys)"
                : path.string() + " does not exist: an empty registry";
  });
  return r;
}

Registry Registry::parse(std::string_view text, const std::filesystem::path& origin) {
  Registry r;
  r.path_ = origin;
  // Stays valid while more keys are added, because inserting into a map does not move its
  // elements.
  Key* current = nullptr;
  std::size_t line_number = 0;
  // Throws in every case, so the dereferences after each check see a value. Ignored lines are
  // counted too, which keeps the number equal to the line in the file.
  auto damaged = [&](const std::string& why) {
    fail(REGDB_E_READREGDB,
         describe(origin) + ":" + std::to_string(line_number) + ": damaged registry file: " + why);
  };
  while (!text.empty()) {
    ++line_number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Files with CR LF line ends are read as well. A carriage return that belongs to a value is
    // written as %0D and so is not lost here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) damaged("a key line must be [key path]");
      auto key = unescaped(line.substr(1, line.size() - 2));
      if (!key) damaged("bad %-escape in key path");
      // Checked after unescaping, since %5C turns into a separator and changes the depth.
      auto path = normalized(*key);
      if (!path) damaged("empty part in key path \"" + *key + "\"");
      if (auto why = beyond_limits(*path)) damaged(*why);
      // A key named twice is the same key: its later lines add to it, and a repeated value name
      // takes the last value.
      current = &r.make_key(*path);
      continue;
    }
    // The first '=' splits the line, so in a=b=c the value is b=c.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) damaged("expected [key], name=value or @=value");
    if (!current) damaged("a value before the first [key] line");
    std::string_view raw_name = line.substr(0, eq);
    std::optional<std::string> name;
    // Tested before unescaping: a value really named @ is written %40 and stays distinct from the
    // default value.
    if (raw_name == "@") {
      name = std::string();
    } else {
      if (raw_name.empty()) damaged("a value without a name (the default value is @=)");
      name = unescaped(raw_name);
    }
    auto value = unescaped(line.substr(eq + 1));
    if (!name || !value) damaged("bad %-escape");
    current->values[*name] = *value;
  }
  return r;
}

// Loading happens inside the lock, so no other writer using it can slip in between read and write.
// If change throws, nothing is written and the lock is released. change must not save or update
// the same file itself: that opens the lock file again, and flock would wait for the lock held
// here forever.
void Registry::update(const std::filesystem::path& path,
                      const std::function<void(Registry&)>& change) {
  const std::filesystem::path target = resolved(path);
  ensure_folder(target);
  FileLock lock(target);
  Registry r = load(target);  // throws for a damaged file before anything is written
  change(r);
  replace_file(target, r.serialize());
}

void Registry::save() const {
  save_to(path_.empty() ? default_path() : path_);
}

// Writes this object's content without looking at what the file holds now, so changes others saved
// since the load are replaced. update() is the way to keep them.
void Registry::save_to(const std::filesystem::path& path) const {
  const std::filesystem::path target = resolved(path);
  ensure_folder(target);
  FileLock lock(target);
  replace_file(target, serialize());
}

std::string Registry::serialize() const {
  std::string out = "# Scrivora registry\n";
  // The map's order puts each parent ahead of the keys below it, and the default value, with its
  // empty name, ahead of the named ones.
  for (const auto& [id, key] : keys_) {
    out += '[';
    out += escaped(key.path);
    out += "]\n";
    for (const auto& [name, value] : key.values) {
      out += name.empty() ? std::string("@") : escaped(name);
      out += '=';
      out += escaped(value);
      out += '\n';
    }
  }
  return out;
}

// Expects a normalized path. For A\B\C it adds A, then A\B, then the key itself. An existing key
// keeps the spelling it was first given.
Registry::Key& Registry::make_key(std::string_view key) {
  // Parents exist whenever a child does, as in the platform's registry.
  for (std::size_t sep = key.find('\\'); sep != std::string_view::npos;
       sep = key.find('\\', sep + 1)) {
    std::string_view parent = key.substr(0, sep);
    if (keys_.find(parent) == keys_.end())
      keys_.emplace(std::string(parent), Key{std::string(parent), {}});
  }
  auto it = keys_.find(key);
  if (it == keys_.end()) it = keys_.emplace(std::string(key), Key{std::string(key), {}}).first;
  return it->second;
}

bool Registry::has_key(std::string_view key) const {
  auto k = normalized(key);
  return k && keys_.find(*k) != keys_.end();
}

std::optional<std::string> Registry::get(std::string_view key, std::string_view name) const {
  auto k = normalized(key);
  if (!k) return std::nullopt;
  auto it = keys_.find(*k);
  if (it == keys_.end()) return std::nullopt;
  auto v = it->second.values.find(name);
  if (v == it->second.values.end()) return std::nullopt;
  return v->second;
}

void Registry::set(std::string_view key, std::string_view name, std::string_view value) {
  // A name that differs only in case finds the existing value: after setting Path and then PATH
  // there is one value, still named Path.
  make_key(checked_key(key)).values[std::string(name)] = std::string(value);
}

void Registry::create_key(std::string_view key) {
  make_key(checked_key(key));
}

bool Registry::delete_value(std::string_view key, std::string_view name) {
  auto k = normalized(key);
  if (!k) return false;
  auto it = keys_.find(*k);
  if (it == keys_.end()) return false;
  auto v = it->second.values.find(name);
  if (v == it->second.values.end()) return false;
  it->second.values.erase(v);
  return true;
}

bool Registry::delete_tree(std::string_view key) {
  auto k = normalized(key);
  if (!k) return false;
  auto it = keys_.find(*k);
  if (it == keys_.end()) return false;
  // Erased on its own because it need not be next to its subkeys: A-B sorts between A and A\C, as
  // '-' is below '\'.
  keys_.erase(it);
  std::string prefix = *k + "\\";
  auto first = keys_.lower_bound(prefix);
  auto last = first;
  CaseLess less;
  // Neither text being less than the other means they are equal apart from case. The first key
  // without the prefix ends the range.
  while (last != keys_.end() && last->first.size() >= prefix.size() &&
         !less(last->first.substr(0, prefix.size()), prefix) &&
         !less(prefix, last->first.substr(0, prefix.size())))
    ++last;
  keys_.erase(first, last);
  return true;
}

std::vector<std::string> Registry::subkeys(std::string_view key) const {
  std::vector<std::string> out;
  auto k = normalized(key);
  if (!k) return out;
  std::string prefix = *k + "\\";
  CaseLess less;
  // An empty key gives no prefix to search for, so the top-level keys cannot be listed this way.
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    std::string_view id = it->first;
    if (id.size() < prefix.size() || less(id.substr(0, prefix.size()), prefix) ||
        less(prefix, id.substr(0, prefix.size())))
      break;
    // Cut from the stored path to keep its spelling. For CLSID the prefix has 6 bytes; CLSID\{1}\X
    // leaves {1}\X, which is skipped, while CLSID\{1} has an entry of its own through make_key, so
    // a child appears exactly once.
    std::string_view rest = std::string_view(it->second.path).substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
  }
  return out;
}

// A missing key and a key without values both give an empty list; has_key tells them apart.
std::vector<std::pair<std::string, std::string>> Registry::values(std::string_view key) const {
  std::vector<std::pair<std::string, std::string>> out;
  auto k = normalized(key);
  if (!k) return out;
  auto it = keys_.find(*k);
  if (it == keys_.end()) return out;
  for (const auto& [name, value] : it->second.values) out.emplace_back(name, value);
  return out;
}

}  // namespace ole
