#include "lock/KeyPool.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/KeyCodes.h"
#include "platform/Platform.h"

namespace nocten {

const std::array<KeyPool, 4> LEFT_MODIFIERS{{
    {"L.Shift", KeyCode::leftShift, true},
    {"L.Ctrl", KeyCode::leftControl, true},
    {"L.Option", KeyCode::leftOption, true},
    {"L.Cmd", KeyCode::leftCommand, true},
}};

const std::array<KeyPool, 3> RIGHT_MODIFIERS{{
    {"R.Shift", KeyCode::rightShift, true},
    {"R.Option", KeyCode::rightOption, true},
    {"R.Cmd", KeyCode::rightCommand, true},
}};

namespace {

constexpr int kBufferUnits = 16;

bool isSingleCharacter(const UChar* text, int32_t length) {
  UChar32 first = 0;
  int32_t offset = 0;
  U16_NEXT(text, offset, length, first);
  if (offset == length) return true;
  // Several code points may still form one user-perceived character (a base and its marks).
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* characters = ubrk_open(UBRK_CHARACTER, "", text, length, &status);
  if (U_FAILURE(status)) return false;
  const bool single = ubrk_following(characters, 0) == length;
  ubrk_close(characters);
  return single;
}

// A letter or a number as Swift's Character sees it: by its first scalar.
bool isLetterOrNumber(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

std::optional<std::string> labelForKeyCode(std::uint16_t keyCode) {
  KeyboardLayout* layout = platform().keyboardLayout.get();
  if (!layout) return std::nullopt;
  const auto typed = layout->characters(keyCode);
  if (!typed || typed->empty()) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  UChar source[kBufferUnits];
  int32_t sourceLength = 0;
  u_strFromUTF8(source, kBufferUnits, &sourceLength, typed->data(), static_cast<int32_t>(typed->size()),
                &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;

  UChar upper[kBufferUnits];
  const int32_t upperLength = u_strToUpper(upper, kBufferUnits, source, sourceLength, "", &status);
  if (U_FAILURE(status) || upperLength <= 0 || upperLength >= kBufferUnits) return std::nullopt;

  if (!isSingleCharacter(upper, upperLength)) return std::nullopt;
  UChar32 first = 0;
  int32_t offset = 0;
  U16_NEXT(upper, offset, upperLength, first);
  if (!isLetterOrNumber(first)) return std::nullopt;

  char utf8[kBufferUnits * 3];
  int32_t utf8Length = 0;
  u_strToUTF8(utf8, sizeof utf8, &utf8Length, upper, upperLength, &status);
  if (U_FAILURE(status) || utf8Length <= 0 || utf8Length >= static_cast<int32_t>(sizeof utf8))
    return std::nullopt;
  return std::string(utf8, static_cast<std::size_t>(utf8Length));
}

}  // namespace nocten
