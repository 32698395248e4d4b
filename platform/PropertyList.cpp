#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

namespace nocten::PropertyList {

namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, PlistDeleter>;

// Calls visit(key, item) for the entries of a dictionary node, in order, until it returns false.
template <typename Visit>
void forEachEntry(plist_t dict, Visit visit) {
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(dict, it, &key, &item);
    if (!key) break;
    const std::string name(key);
    std::free(key);
    if (!visit(name, item)) break;
  }
  std::free(it);
}

std::optional<Value> fromNode(plist_t node, int depth) {
  // Deep nesting only comes from damaged or hostile files.
  if (!node || depth > 64) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // libplist keeps integers as 64-bit two's complement.
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      std::string text = s ? s : "";
      std::free(s);
      return Value(std::move(text));
    }
    case PLIST_ARRAY: {
      Value::Array array;
      const uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) {
        // Element types the store does not model are dropped rather than failing the whole file.
        if (auto item = fromNode(plist_array_get_item(node, i), depth + 1)) array.push_back(*item);
      }
      return Value(std::move(array));
    }
    case PLIST_DICT: {
      Value::Dictionary dict;
      forEachEntry(node, [&](const std::string& key, plist_t item) {
        if (auto value = fromNode(item, depth + 1)) dict.emplace(key, *value);
        return true;
      });
      return Value(std::move(dict));
    }
    default:
      return std::nullopt;
  }
}

plist_t toNode(const Value& value) {
  struct Visitor {
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<uint64_t>(i)); }
    plist_t operator()(double d) const { return plist_new_real(d); }
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    plist_t operator()(const Value::Array& a) const {
      plist_t node = plist_new_array();
      for (const auto& item : a) plist_array_append_item(node, toNode(item));
      return node;
    }
    plist_t operator()(const Value::Dictionary& d) const {
      plist_t node = plist_new_dict();
      for (const auto& [key, item] : d) plist_dict_set_item(node, key.c_str(), toNode(item));
      return node;
    }
  };
  return std::visit(Visitor{}, value.storage);
}

// Where XML cannot carry a string exactly: bytes that are not UTF-8, and characters that XML 1.0
// does not allow at all (control characters other than tab, line feed and carriage return, U+FFFE,
// U+FFFF). A carriage return is allowed: it is written as a character reference, since a raw one
// would read back as a line feed. A binary list holds any UTF-8 string.
std::optional<std::string> unfitString(std::string_view text, bool xml) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    char32_t c = 0;
    int length = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07;
      length = 4;
    } else {
      return "is not valid UTF-8";
    }
    if (end - p < length) return "is not valid UTF-8";
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return "is not valid UTF-8";
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return "is not valid UTF-8";
    }
    if (xml && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return std::string("holds the character ") + code + ", which XML cannot carry";
    }
    p += length;
  }
  return std::nullopt;
}

std::optional<std::string> unfitNode(plist_t node, const std::string& where, bool xml) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (auto why = unfitString(std::string_view(text ? text : "", text ? length : 0), xml)) {
        return where + " " + *why;
      }
      return std::nullopt;
    }
    case PLIST_ARRAY: {
      const uint32_t count = plist_array_get_size(node);
      for (uint32_t i = 0; i < count; ++i) {
        if (auto why = unfitNode(plist_array_get_item(node, i), where + "[" + std::to_string(i) + "]", xml)) {
          return why;
        }
      }
      return std::nullopt;
    }
    case PLIST_DICT: {
      std::optional<std::string> why;
      forEachEntry(node, [&](const std::string& key, plist_t item) {
        const std::string path = where == "the value" ? key : where + "." + key;
        if (auto bad = unfitString(key, xml)) {
          why = "the key " + path + " " + *bad;
        } else {
          why = unfitNode(item, path, xml);
        }
        return !why;
      });
      return why;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> serialiseNode(plist_t node, bool binary, std::string* error) {
  if (!node) return std::nullopt;
  if (auto why = unfitNode(node, "the value", !binary)) {
    if (error) *error = *why;
    return std::nullopt;
  }
  char* bytes = nullptr;
  uint32_t length = 0;
  if (binary) {
    plist_to_bin(node, &bytes, &length);
  } else {
    plist_to_xml(node, &bytes, &length);
  }
  if (!bytes) {
    if (error) *error = "the property list could not be serialised";
    return std::nullopt;
  }
  std::string text(bytes, length);
  if (binary) {
    plist_to_bin_free(bytes);
    return text;
  }
  plist_to_xml_free(bytes);
  // Only strings and keys can hold a carriage return in the writer's output.
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      escaped += "&#13;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::optional<Value> parse(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  Node node(raw);
  return fromNode(node.get(), 0);
}

std::optional<std::string> toXml(const Value& value, std::string* error) {
  Node node(toNode(value));
  return serialiseNode(node.get(), false, error);
}

void Document::NodeDeleter::operator()(void* node) const { plist_free(node); }

Document::Document() : root_(plist_new_dict()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::optional<Document> Document::parse(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  if (!raw) return std::nullopt;
  Document document;
  document.root_.reset(raw);
  document.binary_ = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
  return document;
}

bool Document::isDictionary() const { return plist_get_node_type(root_.get()) == PLIST_DICT; }

void Document::set(const std::string& key, const Value& value) {
  if (isDictionary()) plist_dict_set_item(root_.get(), key.c_str(), toNode(value));
}

void Document::remove(const std::string& key) {
  if (isDictionary() && plist_dict_get_item(root_.get(), key.c_str())) {
    plist_dict_remove_item(root_.get(), key.c_str());
  }
}

std::optional<std::string> Document::serialise(std::string* error) const {
  return serialiseNode(root_.get(), binary_, error);
}

}  // namespace nocten::PropertyList
