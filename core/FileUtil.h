#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace nocten::FileUtil {

// The whole file, or nullopt when it cannot be read or is larger than maxSize bytes.
std::optional<std::string> readFile(const std::string& path, std::size_t maxSize);

// Writes the bytes to a hidden temporary file beside the path, with the given mode, flushes it to
// disk and renames it over the path: a reader sees the old file or the new one, never a torn one.
bool writeAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// The same through a temporary file of a fixed name, replacing any leftover of an earlier write.
// Returns 0, or the errno of the step that failed; `failedAt` tells whether it was the temporary
// file or the rename.
enum class WriteStep { temporary, rename };
int writeThrough(const std::string& temporary, const std::string& path, const std::string& bytes, mode_t mode,
                 WriteStep* failedAt = nullptr);

// Creates the folder and any missing parents; true when it exists afterwards.
bool ensureDirectory(const std::string& path);

}  // namespace nocten::FileUtil
