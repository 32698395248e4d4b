#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace nocten::FileUtil {

// Why a file could not be read or written, in words that name the file and the real cause
// ("cannot create folder /home/u/Library: Permission denied").
struct Failure {
  bool missing = false;  // the file does not exist: nothing was there to lose
  std::string text;
};

// The whole file, or nullopt when it cannot be read, is not a regular file or is larger than
// maxSize bytes. Never blocks: a FIFO or a device at the path is refused without being waited on.
std::optional<std::string> readFile(const std::string& path, std::size_t maxSize, Failure* failure = nullptr);

// The last maxSize bytes of the file at most, under the same rules as readFile; `whole` tells
// whether that is all of it.
std::optional<std::string> readEnd(const std::string& path, std::size_t maxSize, bool& whole);

// Writes the bytes to a hidden temporary file beside the path (".<name>.tmp"), with the given mode,
// flushes it to disk and renames it over the path: a reader sees the old file or the new one, never a
// torn one. The temporary file has a fixed name, so a write that was killed half-way leaves one file
// that the next write takes over, never a growing litter; concurrent writers take turns on it.
bool writeAtomically(const std::string& path, const std::string& bytes, mode_t mode,
                     std::string* error = nullptr);

// The same through a temporary file of a fixed name, replacing any leftover of an earlier write.
// Returns 0, or the errno of the step that failed; `failedAt` tells whether it was the temporary
// file or the rename.
enum class WriteStep { temporary, rename };
int writeThrough(const std::string& temporary, const std::string& path, const std::string& bytes, mode_t mode,
                 WriteStep* failedAt = nullptr);

// Creates the folder and any missing parents; true when it exists afterwards.
bool ensureDirectory(const std::string& path, std::string* error = nullptr);

}  // namespace nocten::FileUtil
