#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nocten {

struct UnpackLimits {
  // Bytes of all files together, counting the archive's own long-name and extended headers.
  std::uint64_t maxBytes = 256ull * 1024 * 1024;
  // Members of the archive, headers of every kind included.
  std::uint64_t maxMembers = 10000;
};

// Unpacks a gzip-compressed tar archive (POSIX ustar with pax extended headers, or GNU tar's
// format) into `destination`, an empty folder. Every member must lie inside the folder `top` at the
// archive's root, and only folders, regular files and symbolic links are made: a symbolic link must
// be relative and may only climb, with leading "..", as far as the top folder, and nothing is made
// through a link. Owners and times are not kept; a file is 0755 when the archive marks it executable,
// else 0644, folders 0755. Returns why the archive was refused (what was made is then left for the
// caller to remove), or none.
std::optional<std::string> unpackArchive(const std::string& archivePath, const std::string& destination,
                                         const std::string& top, const UnpackLimits& limits = {});

}  // namespace nocten
