#include "update/Unpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace nocten {

namespace {

constexpr std::size_t kBlock = 512;
// Long names and extended headers are read into memory: no real one comes near this.
constexpr std::uint64_t kMaxHeaderRecord = 64 * 1024;
constexpr std::size_t kMaxPath = 4096;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The decompressed stream, read in whole blocks.
class GzipReader {
 public:
  explicit GzipReader(int fd) : fd_(fd) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    ok_ = inflateInit2(&stream_, 15 + 16) == Z_OK;  // gzip only
  }
  ~GzipReader() {
    if (ok_) inflateEnd(&stream_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Fills `size` bytes; false at the end of the stream or on a fault (see error()).
  bool read(unsigned char* out, std::size_t size) {
    if (!ok_) return fail("not a gzip stream");
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0) {
      if (stream_.avail_in == 0) {
        const ssize_t n = ::read(fd_, input_.data(), input_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("could not read the archive");
        if (n == 0) return fail("the archive ends early");
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(n);
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        // A further gzip member may follow (concatenated streams are one stream to gzip).
        if (inflateReset(&stream_) != Z_OK) return fail("not a gzip stream");
        continue;
      }
      if (status != Z_OK && status != Z_BUF_ERROR) return fail("the archive is corrupt");
    }
    return true;
  }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  int fd_;
  z_stream stream_{};
  bool ok_ = false;
  std::array<unsigned char, 64 * 1024> input_{};
  std::string error_;
};

std::optional<std::uint64_t> octal(const unsigned char* field, std::size_t size) {
  // Base-256 numbers (a set high bit) only serve sizes far beyond every cap.
  if (field[0] & 0x80) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < size && field[i] == ' ') ++i;
  bool digits = false;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + (field[i] - '0');
    digits = true;
  }
  for (; i < size; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  return digits ? std::optional(value) : std::nullopt;
}

std::string field(const unsigned char* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  return std::string(text, strnlen(text, size));
}

bool checksumMatches(const unsigned char* header) {
  const auto stored = octal(header + 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == *stored;
}

// The "path" and "linkpath" records of a pax extended header ("<length> <key>=<value>\n" each).
bool parsePax(std::string_view data, std::string& path, std::string& linkPath) {
  while (!data.empty()) {
    const auto space = data.find(' ');
    if (space == std::string_view::npos || space == 0) return false;
    std::size_t length = 0;
    for (char c : data.substr(0, space)) {
      if (c < '0' || c > '9' || length > data.size()) return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (length <= space + 1 || length > data.size() || data[length - 1] != '\n') return false;
    const std::string_view record = data.substr(space + 1, length - space - 2);
    const auto equals = record.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if (key == "path") path = std::string(value);
    if (key == "linkpath") linkPath = std::string(value);
    // A size record would let the body disagree with the header; it is only needed beyond 8 GiB.
    if (key == "size") return false;
    data.remove_prefix(length);
  }
  return true;
}

// The components of a member's path; none when it is absolute, climbs or is not clean.
std::optional<std::vector<std::string>> components(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath || path.front() == '/') return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// A link target that stays inside the top folder: relative, some leading "..", then plain names.
// Resolved from the link's folder `depth` levels below the top folder, the climb never passes it,
// and since nothing in the archive is made through a link, what the climb passes are folders.
bool linkStaysInside(const std::string& target, std::size_t depth) {
  if (target.empty() || target.front() == '/' || target.size() > kMaxPath) return false;
  std::size_t climbs = 0;
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const auto end = std::min(target.find('/', start), target.size());
    const std::string_view part = std::string_view(target).substr(start, end - start);
    if (part == "..") {
      if (named) return false;
      ++climbs;
    } else if (part == ".") {
      if (named || end == target.size()) return false;
    } else if (!part.empty()) {
      named = true;
    }
    start = end + 1;
  }
  return climbs <= depth;
}

class Extractor {
 public:
  Extractor(int archiveFd, const std::string& top, const UnpackLimits& limits)
      : gzip_(archiveFd), top_(top), limits_(limits) {}

  std::optional<std::string> run(int destinationFd) {
    destination_ = destinationFd;
    std::array<unsigned char, kBlock> header{};
    std::string longName;
    std::string longLink;
    std::string paxPath;
    std::string paxLink;
    while (true) {
      if (!gzip_.read(header.data(), kBlock)) return gzip_.error();
      if (std::all_of(header.begin(), header.end(), [](unsigned char b) { return b == 0; })) {
        return sawTop_ ? std::nullopt : std::optional<std::string>("no " + top_ + " in the archive");
      }
      if (++members_ > limits_.maxMembers) {
        return "more than " + std::to_string(limits_.maxMembers) + " members";
      }
      if (std::memcmp(header.data() + 257, "ustar", 5) != 0 || !checksumMatches(header.data())) {
        return std::string("not a tar archive");
      }
      const auto size = octal(header.data() + 124, 12);
      if (!size) return std::string("a member of unreadable size");
      const char type = static_cast<char>(header[156]);

      if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
        if (*size > kMaxHeaderRecord) return std::string("an oversized extended header");
        if (!count(*size)) return tooLarge();
        std::string data;
        if (!readData(*size, &data)) return gzip_.error();
        if (type == 'L') longName = std::string(data.c_str());
        if (type == 'K') longLink = std::string(data.c_str());
        if (type == 'x' && !parsePax(data, paxPath, paxLink))
          return std::string("a malformed extended header");
        continue;
      }

      std::string name = field(header.data(), 100);
      const std::string prefix = field(header.data() + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
      if (!longName.empty()) name = longName;
      if (!paxPath.empty()) name = paxPath;
      std::string link = field(header.data() + 157, 100);
      if (!longLink.empty()) link = longLink;
      if (!paxLink.empty()) link = paxLink;
      longName.clear();
      longLink.clear();
      paxPath.clear();
      paxLink.clear();
      const auto mode = octal(header.data() + 100, 8);
      if (!mode) return std::string("a member of unreadable mode");

      if (auto problem = place(name, type, *size, *mode, link)) return problem;
    }
  }

 private:
  std::string tooLarge() const {
    return "unpacks to more than " + std::to_string(limits_.maxBytes) + " bytes";
  }

  bool count(std::uint64_t bytes) {
    if (bytes > limits_.maxBytes - total_) return false;
    total_ += bytes;
    return true;
  }

  // Reads a member's data and the padding after it, into `out` or `fd` (or nowhere).
  bool readData(std::uint64_t size, std::string* out = nullptr, int fd = -1) {
    std::array<unsigned char, 64 * kBlock> buffer{};
    std::uint64_t left = (size + kBlock - 1) / kBlock * kBlock;
    std::uint64_t wanted = size;
    while (left > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (!gzip_.read(buffer.data(), chunk)) return false;
      const std::size_t useful = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, chunk));
      if (out) out->append(reinterpret_cast<const char*>(buffer.data()), useful);
      if (fd >= 0 && !writeAll(fd, buffer.data(), useful)) {
        writeFailed_ = true;
        return false;
      }
      wanted -= useful;
      left -= chunk;
    }
    return true;
  }

  static bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Opens the folder of `parts` (all but the last), made as needed; never through a link.
  std::optional<FileDescriptor> openParent(const std::vector<std::string>& parts) {
    FileDescriptor current(::dup(destination_));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return std::nullopt;
      FileDescriptor next(
          ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return std::nullopt;
      current = std::move(next);
    }
    return current;
  }

  std::optional<std::string> place(const std::string& name, char type, std::uint64_t size, std::uint64_t mode,
                                   const std::string& link) {
    const auto parts = components(name);
    if (!parts || (*parts)[0] != top_) return "a member outside " + top_ + ": " + name;
    const bool isTop = parts->size() == 1;
    if (isTop && type != '5') return top_ + " is not a folder";
    sawTop_ = true;

    const auto parent = openParent(*parts);
    if (!parent) return "a member inside something that is not a folder: " + name;
    const char* leaf = parts->back().c_str();
    switch (type) {
      case '5': {
        if (::mkdirat(parent->get(), leaf, 0755) != 0 && errno != EEXIST) return "could not make " + name;
        FileDescriptor folder(::openat(parent->get(), leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return "a folder that is already something else: " + name;
        ::fchmod(folder.get(), 0755);
        return readData(size) ? std::nullopt : std::optional(gzip_.error());
      }
      case '0':
      case '\0': {
        if (!count(size)) return tooLarge();
        const mode_t fileMode = (mode & 0111) ? 0755 : 0644;
        FileDescriptor file(
            ::openat(parent->get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file)
          return errno == EEXIST ? "a member that is there twice: " + name : "could not write " + name;
        if (!readData(size, nullptr, file.get())) {
          return writeFailed_ ? "could not write " + name : gzip_.error();
        }
        ::fchmod(file.get(), fileMode);
        return std::nullopt;
      }
      case '2': {
        if (!linkStaysInside(link, parts->size() - 2))
          return "a link that leads outside " + top_ + ": " + name;
        if (::symlinkat(link.c_str(), parent->get(), leaf) != 0) {
          return errno == EEXIST ? "a member that is there twice: " + name : "could not make " + name;
        }
        return readData(size) ? std::nullopt : std::optional(gzip_.error());
      }
      case '1':
        return "a hard link: " + name;
      case '3':
      case '4':
        return "a device: " + name;
      case '6':
        return "a FIFO: " + name;
      default:
        return "a member of unknown type '" + std::string(1, type) + "': " + name;
    }
  }

  GzipReader gzip_;
  std::string top_;
  UnpackLimits limits_;
  int destination_ = -1;
  std::uint64_t total_ = 0;
  std::uint64_t members_ = 0;
  bool sawTop_ = false;
  bool writeFailed_ = false;
};

}  // namespace

std::optional<std::string> unpackArchive(const std::string& archivePath, const std::string& destination,
                                         const std::string& top, const UnpackLimits& limits) {
  FileDescriptor archive(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!archive) return std::string("could not open the archive");
  FileDescriptor folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::string("could not open the unpacking folder");
  Extractor extractor(archive.get(), top, limits);
  return extractor.run(folder.get());
}

}  // namespace nocten
