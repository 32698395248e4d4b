#include "core/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/Constants.h"
#include "core/FileUtil.h"
#include "core/System.h"
#include "platform/PropertyList.h"

namespace nocten {

namespace {

// A preferences file beyond this is not ours; reading it whole would only cost memory.
constexpr std::size_t kMaxFileSize = 8u << 20;

// Writers lock the preferences folder itself, so that no lock file is left behind when the domain
// is removed.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    int status = 0;
    while ((status = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (status != 0) error_ = errno;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // 0 when the lock is held, else the errno of the failure.
  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) {}

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(kBundleIdentifier);
  return defaults;
}

std::string UserDefaults::path() const {
  return homeDirectory() + "/Library/Preferences/" + domain_ + ".plist";
}

Value::Dictionary UserDefaults::read() const {
  auto bytes = FileUtil::readFile(path(), kMaxFileSize);
  if (!bytes) return {};
  auto value = PropertyList::parse(*bytes);
  if (!value) return {};
  if (const auto* dict = value->get<Value::Dictionary>()) return *dict;
  return {};
}

template <typename Change>
bool UserDefaults::modify(Change change, std::string* error) {
  const std::string file = path();
  const std::string folder = std::filesystem::path(file).parent_path();
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  std::string why;
  if (!FileUtil::ensureDirectory(folder, &why)) return fail(why);
  FolderLock lock(folder);
  if (lock.error()) return fail("cannot lock " + folder + ": " + std::strerror(lock.error()));

  // Strict, unlike the lock's reads: a file this write cannot read it must not replace, or every
  // other setting would be lost to the one key being written.
  PropertyList::Document document;
  FileUtil::Failure failure;
  if (auto bytes = FileUtil::readFile(file, kMaxFileSize, &failure)) {
    // An empty file holds nothing to lose.
    if (!bytes->empty()) {
      auto parsed = PropertyList::Document::parse(*bytes);
      if (!parsed || !parsed->isDictionary()) {
        return fail("cannot read " + file + ": not a property list holding a dictionary");
      }
      document = std::move(*parsed);
    }
  } else if (!failure.missing) {
    return fail(failure.text);
  }
  change(document);
  auto bytes = document.serialise(&why);
  if (!bytes) return fail("cannot write " + file + ": " + why);
  return FileUtil::writeAtomically(file, *bytes, 0600, error);
}

std::optional<Value> UserDefaults::object(const std::string& key) const {
  auto dict = read();
  auto it = dict.find(key);
  if (it == dict.end()) return std::nullopt;
  return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto value = object(key);
  if (!value) return false;
  if (const auto* b = value->get<bool>()) return *b;
  if (const auto* i = value->get<std::int64_t>()) return *i != 0;
  if (const auto* d = value->get<double>()) return *d != 0.0;
  if (const auto* s = value->get<std::string>()) {
    const auto first = s->find_first_not_of(" \t\n");
    if (first == std::string::npos) return false;
    const char c = (*s)[first];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

std::optional<bool> UserDefaults::typedBool(const std::string& key) const {
  auto value = object(key);
  if (!value) return std::nullopt;
  if (const auto* b = value->get<bool>()) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::typedInteger(const std::string& key) const {
  auto value = object(key);
  if (!value) return std::nullopt;
  if (const auto* i = value->get<std::int64_t>()) return *i;
  return std::nullopt;
}

bool UserDefaults::set(const std::string& key, const Value& value, std::string* error) {
  return modify([&](PropertyList::Document& document) { document.set(key, value); }, error);
}

bool UserDefaults::remove(const std::string& key, std::string* error) {
  return modify([&](PropertyList::Document& document) { document.remove(key); }, error);
}

bool UserDefaults::removeDomain() {
  const std::string file = path();
  FolderLock lock(std::filesystem::path(file).parent_path());
  return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

}  // namespace nocten
