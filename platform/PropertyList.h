#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace nocten::PropertyList {

// Parses XML or binary property-list bytes. Anything that is not a property list gives nullopt.
std::optional<Value> parse(const std::string& bytes);

// Serialises a value as an XML property list; nullopt when libplist refuses it.
std::optional<std::string> toXml(const Value& value);

}  // namespace nocten::PropertyList
