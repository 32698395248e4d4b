#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace nocten {

// A defaults domain kept as ~/Library/Preferences/<domain>.plist. Every read goes to the file, so a
// value another process wrote is seen at once; every write is a read-modify-write under an advisory
// lock, replaced atomically, so two processes writing different keys lose neither. A file that is
// not a property list with a dictionary at its root reads as empty and is replaced by the next write.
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

  bool set(const std::string& key, const Value& value);
  bool remove(const std::string& key);
  // Deletes the domain's file.
  bool removeDomain();
  // Writes are durable when set() returns; kept for the callers' symmetry.
  bool synchronize() { return true; }

  [[nodiscard]] std::string path() const;

 private:
  [[nodiscard]] Value::Dictionary read() const;
  template <typename Change>
  bool modify(Change change);

  std::string domain_;
};

}  // namespace nocten
