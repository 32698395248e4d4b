#include "update/UpdateFeed.h"

#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace nocten {

namespace {

// A JSON number that is a whole number within [minimum, maximum].
std::optional<std::int64_t> wholeNumber(const QJsonValue& value, std::int64_t minimum, std::int64_t maximum) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
  if (number < static_cast<double>(minimum) || number > static_cast<double>(maximum)) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

std::optional<QByteArray> strictBase64(const QByteArray& text) {
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

// The encodings of the eight points of small order, with the sign bit cleared (libsodium's list).
constexpr std::array<std::array<unsigned char, 32>, 7> kSmallOrderKeys{{
    {0x00},
    {0x01},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
}};

bool hasSmallOrder(const QByteArray& key) {
  std::array<unsigned char, 32> bytes{};
  std::copy(key.begin(), key.end(), bytes.begin());
  bytes[31] &= 0x7f;
  return std::find(kSmallOrderKeys.begin(), kSmallOrderKeys.end(), bytes) != kSmallOrderKeys.end();
}

}  // namespace

bool isHttpsURL(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::variant<UpdateItem, std::string> parseUpdateFeed(const QByteArray& bytes, const QByteArray& publicKey) {
  QJsonParseError error{};
  const QJsonDocument envelope = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return "not JSON: " + error.errorString().toStdString();
  if (!envelope.isObject()) return std::string("not a JSON object");
  const QJsonValue releaseText = envelope.object().value(QLatin1String("release"));
  const auto release = strictBase64(releaseText.toString().toLatin1());
  if (!releaseText.isString() || !release) return std::string("no release");
  const auto signature =
      strictBase64(envelope.object().value(QLatin1String("signature")).toString().toLatin1());
  if (!signature || signature->size() != 64) return std::string("no signature");
  if (!verifyEd25519(publicKey, *signature, QByteArray(kFeedSignaturePrefix) + *release)) {
    return std::string("the signature does not verify");
  }

  const QJsonDocument document = QJsonDocument::fromJson(*release, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return std::string("the release is not a JSON object");
  }
  const QJsonObject object = document.object();
  UpdateItem item;
  item.version = object.value(QLatin1String("version")).toString().toStdString();
  if (item.version.empty()) return std::string("no version");
  const auto build = wholeNumber(object.value(QLatin1String("build")), 1, std::int64_t{1} << 53);
  if (!build) return std::string("no build number");
  item.build = *build;
  const QJsonValue url = object.value(QLatin1String("url"));
  item.archiveURL = QUrl(url.toString(), QUrl::StrictMode);
  if (!url.isString() || !isHttpsURL(item.archiveURL)) return std::string("archive address is not HTTPS");
  const auto length = wholeNumber(object.value(QLatin1String("length")), 1, kMaxArchiveBytes);
  if (!length) return std::string("no archive length");
  item.length = *length;
  const QByteArray digest = object.value(QLatin1String("sha256")).toString().toLatin1();
  const bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (!hex) return std::string("no archive digest");
  item.sha256 = QByteArray::fromHex(digest);
  const auto published = wholeNumber(object.value(QLatin1String("published")), 0, std::int64_t{1} << 53);
  const auto expires = wholeNumber(object.value(QLatin1String("expires")), 0, std::int64_t{1} << 53);
  if (!published || !expires || *expires <= *published) return std::string("no validity period");
  item.published = *published;
  item.expires = *expires;
  return item;
}

std::optional<QByteArray> decodePublicKey(const std::string& base64) {
  if (base64.size() != 44) return std::nullopt;
  auto key = strictBase64(QByteArray::fromStdString(base64));
  if (!key || key->size() != 32 || hasSmallOrder(*key)) return std::nullopt;
  return key;
}

namespace {

// OpenSSL's crypto library, loaded at the first verification: every start of the app, the night's
// included, would otherwise map and relocate it for the updater alone.
struct Crypto {
  decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
  decltype(&EVP_PKEY_free) freeKey = nullptr;
  decltype(&EVP_MD_CTX_new) newContext = nullptr;
  decltype(&EVP_MD_CTX_free) freeContext = nullptr;
  decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
  decltype(&EVP_DigestVerify) verify = nullptr;
  decltype(&ERR_clear_error) clearErrors = nullptr;

  [[nodiscard]] bool loaded() const {
    return newRawPublicKey && freeKey && newContext && freeContext && verifyInit && verify && clearErrors;
  }
};

const Crypto& crypto() {
  static const Crypto loaded = [] {
    Crypto c;
    // The library the headers belong to, never one found by another name.
    void* library = ::dlopen("libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
    const auto symbol = [library](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
    };
    symbol(c.newRawPublicKey, "EVP_PKEY_new_raw_public_key");
    symbol(c.freeKey, "EVP_PKEY_free");
    symbol(c.newContext, "EVP_MD_CTX_new");
    symbol(c.freeContext, "EVP_MD_CTX_free");
    symbol(c.verifyInit, "EVP_DigestVerifyInit");
    symbol(c.verify, "EVP_DigestVerify");
    symbol(c.clearErrors, "ERR_clear_error");
    return c;
  }();
  return loaded;
}

}  // namespace

bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message) {
  if (publicKey.size() != 32 || signature.size() != 64 || hasSmallOrder(publicKey)) return false;
  // Without the library nothing verifies, so that no update is installed unchecked.
  const Crypto& c = crypto();
  if (!c.loaded()) return false;
  const std::unique_ptr<EVP_PKEY, decltype(c.freeKey)> key(
      c.newRawPublicKey(EVP_PKEY_ED25519, nullptr,
                        reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
      c.freeKey);
  const std::unique_ptr<EVP_MD_CTX, decltype(c.freeContext)> context(c.newContext(), c.freeContext);
  const bool valid = key && context &&
                     c.verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                     c.verify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                              64, reinterpret_cast<const unsigned char*>(message.constData()),
                              static_cast<std::size_t>(message.size())) == 1;
  // A failed verification leaves errors queued for this thread; nothing else reads them.
  c.clearErrors();
  return valid;
}

}  // namespace nocten
