#pragma once

#include <QUrl>
#include <string>
#include <string_view>

namespace nocten {

// Text from outside (the feed, the server, the network library's messages about them) made fit for
// one log line: control characters, the Unicode line separators and bytes that are not UTF-8 become
// escapes ("\n", "\x1b", "\u2028"), and a backslash is doubled, so that nothing can begin a forged
// line of its own.
std::string printable(std::string_view text);

// An address as the log shows it: scheme, host, port and path, without user information, query or
// fragment (where tokens and passwords travel).
std::string addressForLog(const QUrl& url);

}  // namespace nocten
