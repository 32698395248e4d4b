#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace nocten {

// The update feed is one small JSON object describing the newest release:
//
//   {
//     "version":   "1.1",                                   short version string, not empty
//     "build":     16,                                      build number, a whole number ≥ 1
//     "url":       "https://updates.example/Nocten-16.tar.gz",  the archive, HTTPS only
//     "length":    4812345,                                 the archive's size in bytes
//     "signature": "<Base64 of 64 bytes>"                   Ed25519 signature over the archive bytes
//   }
//
// Other keys are ignored. The archive is a gzip-compressed tar holding Nocten.app at its top.
struct UpdateItem {
  std::string version;
  std::int64_t build = 0;
  QUrl archiveURL;
  std::int64_t length = 0;
  QByteArray signature;
};

inline constexpr std::int64_t kMaxFeedBytes = 64 * 1024;
// The archive is held in memory to verify it (Ed25519 signs the whole message at once).
inline constexpr std::int64_t kMaxArchiveBytes = 256 * 1024 * 1024;

// True for an absolute https: address with a host.
bool isHttpsURL(const QUrl& url);

// The item, or why the feed was refused.
std::variant<UpdateItem, std::string> parseUpdateFeed(const QByteArray& bytes);

// The 32 bytes of a public key written as 44 characters of Base64; none when malformed.
std::optional<QByteArray> decodePublicKey(const std::string& base64);

// Whether the signature is a valid Ed25519 signature of the message under the key. Keys of small
// order (the all-zero placeholder among them) are refused: under such a key a forged signature
// verifies for a good share of all messages.
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message);

}  // namespace nocten
