#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace nocten::PropertyList {

// Parses XML or binary property-list bytes. Anything that is not a property list gives nullopt.
std::optional<Value> parse(const std::string& bytes);

// Serialises a value as an XML property list that any XML reader reads back exactly; nullopt, with
// the reason in *error, when it holds a string XML cannot carry (bytes that are not UTF-8, control
// characters).
std::optional<std::string> toXml(const Value& value, std::string* error = nullptr);

// A property list as it was read, for changing a few keys of a dictionary: every other value stays
// exactly as it was, whatever its type (dates, data, unsigned integers beyond 2^63, ...), and the
// list is written back in the format it came in.
class Document {
 public:
  // An empty dictionary, written as XML.
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // nullopt when the bytes are not a property list.
  static std::optional<Document> parse(const std::string& bytes);

  [[nodiscard]] bool isDictionary() const;
  // Only for a dictionary.
  void set(const std::string& key, const Value& value);
  void remove(const std::string& key);

  // nullopt, with the reason in *error, as for toXml.
  [[nodiscard]] std::optional<std::string> serialise(std::string* error = nullptr) const;

 private:
  struct NodeDeleter {
    void operator()(void* node) const;
  };
  std::unique_ptr<void, NodeDeleter> root_;
  bool binary_ = false;
};

}  // namespace nocten::PropertyList
