#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nocten {

// A typed property-list value. The store keeps the type a value was written with, so that a key
// stored with another type can read as its default.
struct Value {
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;
  using Storage = std::variant<bool, std::int64_t, double, std::string, Array, Dictionary>;

  Storage storage;

  Value(bool b) : storage(b) {}
  Value(int i) : storage(std::int64_t{i}) {}
  Value(std::int64_t i) : storage(i) {}
  Value(double d) : storage(d) {}
  Value(const char* s) : storage(std::string(s)) {}
  Value(std::string s) : storage(std::move(s)) {}
  Value(Array a) : storage(std::move(a)) {}
  Value(Dictionary d) : storage(std::move(d)) {}

  template <typename T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(storage);
  }
  template <typename T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&storage);
  }
  bool operator==(const Value&) const = default;
};

}  // namespace nocten
