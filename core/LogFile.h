#pragma once

#include <string>

namespace nocten::LogFile {

// Appends the line and a line feed to a file of the log folder, creating the folder and the file
// when missing. Errors are ignored: a line that cannot be written is lost.
void appendLine(const std::string& path, const std::string& line);

}  // namespace nocten::LogFile
