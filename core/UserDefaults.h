#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace nocten {

// A defaults domain kept as ~/Library/Preferences/<domain>.plist. Every read goes to the file, so a
// value another process wrote is seen at once; every write is a read-modify-write under an advisory
// lock, replaced atomically, so two processes writing different keys lose neither, and a write changes
// only its key: every other value stays as it was, whatever its type. A file that cannot be read
// (no permission, too large, not a property list with a dictionary at its root, not a regular file)
// reads as empty, but is never overwritten: writes fail, with the reason, until it is mended.
class UserDefaults {
 public:
  explicit UserDefaults(std::string domain);

  // The app's own domain.
  static UserDefaults& standard();

  [[nodiscard]] std::optional<Value> object(const std::string& key) const;
  // Foundation's loose reading: a Boolean, a non-zero number, or a string starting with Y, y, T, t
  // or a digit 1-9.
  [[nodiscard]] bool boolForKey(const std::string& key) const;
  [[nodiscard]] std::optional<bool> typedBool(const std::string& key) const;
  [[nodiscard]] std::optional<std::int64_t> typedInteger(const std::string& key) const;

  // False when nothing was written, with the reason (naming the file and the cause) in *error.
  bool set(const std::string& key, const Value& value, std::string* error = nullptr);
  bool remove(const std::string& key, std::string* error = nullptr);
  // Deletes the domain's file.
  bool removeDomain();
  // Writes are durable when set() returns; kept for the callers' symmetry.
  bool synchronize() { return true; }

  [[nodiscard]] std::string path() const;

 private:
  [[nodiscard]] Value::Dictionary read() const;
  template <typename Change>
  bool modify(Change change, std::string* error);

  std::string domain_;
};

}  // namespace nocten
