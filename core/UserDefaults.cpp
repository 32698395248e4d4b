#include "core/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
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
bool UserDefaults::modify(Change change) {
  const std::string file = path();
  const std::string folder = std::filesystem::path(file).parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  FolderLock lock(folder);
  Value::Dictionary dict = read();
  change(dict);
  auto xml = PropertyList::toXml(Value(std::move(dict)));
  if (!xml) return false;
  return FileUtil::writeAtomically(file, *xml, 0600);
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

bool UserDefaults::set(const std::string& key, const Value& value) {
  return modify([&](Value::Dictionary& dict) { dict.insert_or_assign(key, value); });
}

bool UserDefaults::remove(const std::string& key) {
  return modify([&](Value::Dictionary& dict) { dict.erase(key); });
}

bool UserDefaults::removeDomain() {
  const std::string file = path();
  FolderLock lock(std::filesystem::path(file).parent_path());
  return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

}  // namespace nocten
