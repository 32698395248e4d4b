// The file manager's part: the Applications folders at their macOS paths, the desktop's Trash in
// freedesktop.org's layout (through Qt), and copies and removals that never follow a symbolic link
// out of the tree they work on.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/LinuxServices.h"

namespace nocten::linux_platform {

namespace {

namespace fs = std::filesystem;

std::string home() {
  const char* value = std::getenv("HOME");
  return value && *value ? value : "/";
}

std::string underRoot(const std::string& path) {
  const std::string root = systemRoot();
  if (root == "/" || root.empty()) return path;
  return (fs::path(root) / fs::path(path).relative_path()).string();
}

// Removes the entry `name` of the open folder `parent`, and everything below it when it is a folder.
// Each folder is opened without following a link, and checked to be the one that was looked at, so
// that a link put in its place meanwhile is removed as a link instead of being walked into.
bool removeEntry(int parent, const char* name) {
  struct stat seen {};
  if (::fstatat(parent, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(seen.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;

  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
    ::close(fd);
    return false;
  }
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return false;
  }
  bool removed = true;
  // Read to the end first: removing entries while reading may skip some.
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.emplace_back(entry->d_name);
  }
  for (const auto& entry : entries) removed = removeEntry(::dirfd(folder), entry.c_str()) && removed;
  ::closedir(folder);
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && removed;
}

class LinuxFileOperations final : public FileOperations {
 public:
  std::vector<std::string> applicationsDirectories(Domain domain) override {
    switch (domain) {
      case Domain::user:
        return {(fs::path(home()) / "Applications").string()};
      case Domain::local:
        return {underRoot("/Applications")};
      case Domain::network:
        return {underRoot("/Network/Applications")};
      case Domain::system:
        return {underRoot("/System/Applications")};
    }
    return {};
  }

  // Besides the Mac's /Volumes, where udisks and the administrator mount images and media.
  std::vector<std::string> volumeMountFolders() override {
    return {underRoot("/Volumes"), underRoot("/media"), underRoot("/run/media")};
  }

  std::optional<bool> volumeIsReadOnly(const std::string& path) override {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    return (volume.f_flag & ST_RDONLY) != 0;
  }

  bool isWritable(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }

  bool isDeletable(const std::string& path) override {
    struct stat item {};
    if (path.empty() || ::lstat(path.c_str(), &item) != 0) return false;
    const std::string parent = fs::path(path).lexically_normal().parent_path().string();
    if (parent.empty() || ::access(parent.c_str(), W_OK | X_OK) != 0) return false;
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0) return false;
    // In a sticky folder only the owner of the item or of the folder may delete it.
    if ((folder.st_mode & S_ISVTX) == 0) return true;
    const uid_t me = ::geteuid();
    return me == 0 || item.st_uid == me || folder.st_uid == me;
  }

  bool moveToTrash(const std::string& path, std::string* error) override {
    // Qt makes no missing parent of the home's Trash, and where it cannot make the Trash it moves the
    // item into "files" of the working folder instead: the folders are made first.
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path trash =
        (data && *data == '/' ? fs::path(data) : fs::path(home()) / ".local/share") / "Trash";
    std::error_code ec;
    const bool made = !fs::exists(trash, ec);
    for (const char* folder : {"files", "info"}) {
      fs::create_directories(trash / folder, ec);
      if (!fs::is_directory(trash / folder, ec)) {
        if (error) *error = "The Trash (" + trash.string() + ") cannot be used.";
        return false;
      }
    }
    if (made) fs::permissions(trash, fs::perms::owner_all, ec);
    QFile file(QString::fromStdString(path));
    if (file.moveToTrash()) return true;
    if (error) *error = file.errorString().toStdString();
    return false;
  }

  bool copyItem(const std::string& from, const std::string& to, std::string* error) override {
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
      if (error) *error = "“" + fs::path(to).filename().string() + "” already exists.";
      return false;
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) return true;
    if (error) {
      *error = "“" + fs::path(from).filename().string() + "” could not be copied to “" +
               fs::path(to).parent_path().string() + "”: " + ec.message() + ".";
    }
    // What was copied so far would look like a whole app.
    removeItem(to);
    return false;
  }

  bool removeItem(const std::string& path) override {
    // As rm does, a path ending in . or .. is refused rather than read as the folder it leads to.
    std::string raw = path;
    while (raw.size() > 1 && raw.back() == '/') raw.pop_back();
    const std::string last = fs::path(raw).filename().string();
    if (raw.empty() || last == "." || last == "..") return false;
    fs::path item = fs::path(raw).lexically_normal();
    if (!item.has_filename()) item = item.parent_path();
    std::string name = item.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    const std::string parent = item.parent_path().empty() ? "." : item.parent_path().string();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool removed = removeEntry(fd, name.c_str());
    ::close(fd);
    return removed;
  }
};

}  // namespace

std::unique_ptr<FileOperations> makeFileOperations() { return std::make_unique<LinuxFileOperations>(); }

}  // namespace nocten::linux_platform
