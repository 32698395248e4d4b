#pragma once

#include <stdexcept>
#include <string>

namespace nocten::AppSupport {

// A failed write of the private store.
class StoreError : public std::runtime_error {
 public:
  enum class Kind { couldNotWrite, couldNotCreateDirectory, replaceFailed };
  StoreError(Kind kind, std::string name, const std::string& what)
      : std::runtime_error(what), kind(kind), name(std::move(name)) {}
  Kind kind;
  std::string name;  // the file name, for couldNotWrite
};

// ~/Library/Application Support/one.tavirel.nocten.mac, readable by the user alone.
std::string directory();
std::string url(const std::string& name);
bool ensureDirectory();
// Replaces the whole file atomically through a hidden temporary file; mode 0600. Throws StoreError.
void write(const std::string& data, const std::string& name);
void remove(const std::string& name);

}  // namespace nocten::AppSupport
