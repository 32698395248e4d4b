#pragma once

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace nocten {

// The update feed is one small JSON object that carries the newest release and its signature:
//
//   {
//     "release":   "<Base64 of the release's JSON text>",
//     "signature": "<Base64 of 64 bytes>"    Ed25519, by the bundle's key, over
//                                             "nocten-update-feed-1\n" followed by the release text
//   }
//
// The release text, as signed (other keys are ignored):
//
//   {
//     "version":   "1.1",                                        short version string, not empty
//     "build":     16,                                           build number, a whole number ≥ 1
//     "url":       "https://updates.example/Nocten-16.tar.gz",   the archive, HTTPS only
//     "length":    4812345,                                      the archive's size in bytes
//     "sha256":    "<64 hexadecimal digits>",                    the archive's SHA-256 digest
//     "published": 1767225600,                                   seconds since 1970: never lower than
//                                                                an earlier feed's
//     "expires":   1768435200                                    seconds since 1970: refused after it
//   }
//
// The archive is a gzip-compressed tar holding Nocten.app at its top.
struct UpdateItem {
  std::string version;
  std::int64_t build = 0;
  QUrl archiveURL;
  std::int64_t length = 0;
  QByteArray sha256;  // 32 bytes
  std::int64_t published = 0;
  std::int64_t expires = 0;
};

inline constexpr std::int64_t kMaxFeedBytes = 64 * 1024;
inline constexpr std::int64_t kMaxArchiveBytes = 256 * 1024 * 1024;
// What the signature covers before the release text, so that nothing else signed by the key can be
// taken for a feed.
inline constexpr const char* kFeedSignaturePrefix = "nocten-update-feed-1\n";

// True for an absolute https: address with a host.
bool isHttpsURL(const QUrl& url);

// The release of a feed whose signature verifies under the key, or why the feed was refused.
std::variant<UpdateItem, std::string> parseUpdateFeed(const QByteArray& bytes, const QByteArray& publicKey);

// The 32 bytes of a public key written as 44 characters of Base64; none when malformed or unusable
// (of small order, as the all-zero placeholder).
std::optional<QByteArray> decodePublicKey(const std::string& base64);

// Whether the signature is a valid Ed25519 signature of the message under the key. Keys of small
// order (the all-zero placeholder among them) are refused: under such a key a forged signature
// verifies for a good share of all messages.
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message);

}  // namespace nocten
