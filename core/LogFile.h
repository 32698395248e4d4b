#pragma once

#include <string>

namespace nocten::LogFile {

// Appends the line and a line feed to a file of the log folder, creating the folder and the file
// when missing. Never blocks on a FIFO or a device at the path: only a regular file is written.
// False when the line could not be written, with the reason in *error.
bool appendLine(const std::string& path, const std::string& line, std::string* error = nullptr);

}  // namespace nocten::LogFile
