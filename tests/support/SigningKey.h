#pragma once

#include <openssl/evp.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

#include "update/UpdateFeed.h"

namespace nocten::test {

// An Ed25519 key pair of the test's own, as a release would sign its update feed with.
class SigningKey {
 public:
  SigningKey() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key_);
    EVP_PKEY_CTX_free(context);
  }
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  [[nodiscard]] std::string publicBase64() const {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &length);
    return QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64().toStdString();
  }
  [[nodiscard]] QByteArray sign(const QByteArray& message) const {
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   static_cast<std::size_t>(message.size()));
    EVP_MD_CTX_free(context);
    return QByteArray(reinterpret_cast<const char*>(signature), 64);
  }
  // The feed document that carries the release text, signed.
  [[nodiscard]] QByteArray feed(const QByteArray& releaseText) const {
    const QByteArray signature = sign(QByteArray(kFeedSignaturePrefix) + releaseText);
    const QJsonObject envelope{{"release", QString::fromLatin1(releaseText.toBase64())},
                               {"signature", QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(envelope).toJson();
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

}  // namespace nocten::test
