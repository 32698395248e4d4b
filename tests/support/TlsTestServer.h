#pragma once

// A local HTTPS server for the updater's tests and benchmarks: a certificate authority of its own, a
// certificate for 127.0.0.1 that it signs, and canned answers.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

namespace nocten::test {

// A certificate authority of the test's own and a server certificate for 127.0.0.1 that it signs.
class TestAuthority {
 public:
  TestAuthority() {
    caKey_ = EVP_EC_gen("P-256");
    caCert_ = makeCertificate("Nocten Test Authority", caKey_, nullptr, caKey_, true);
    serverKey_ = EVP_EC_gen("P-256");
    serverCert_ = makeCertificate("127.0.0.1", serverKey_, caCert_, caKey_, false);
  }
  ~TestAuthority() {
    X509_free(serverCert_);
    X509_free(caCert_);
    EVP_PKEY_free(serverKey_);
    EVP_PKEY_free(caKey_);
  }
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  [[nodiscard]] QByteArray rootPem() const {
    return pem([&](BIO* bio) { PEM_write_bio_X509(bio, caCert_); });
  }
  [[nodiscard]] QByteArray serverCertificatePem() const {
    return pem([&](BIO* bio) { PEM_write_bio_X509(bio, serverCert_); });
  }
  [[nodiscard]] QByteArray serverKeyPem() const {
    return pem(
        [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, serverKey_, nullptr, nullptr, 0, nullptr, nullptr); });
  }

 private:
  static X509* makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                               bool authority) {
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), authority ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const auto extend = [&](int nid, const char* value) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    };
    if (authority) {
      extend(NID_basic_constraints, "critical,CA:TRUE");
      extend(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      extend(NID_basic_constraints, "critical,CA:FALSE");
      extend(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
      extend(NID_ext_key_usage, "serverAuth");
    }
    X509_sign(cert, issuerKey, EVP_sha256());
    return cert;
  }

  template <typename Write>
  static QByteArray pem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    return bytes;
  }

  EVP_PKEY* caKey_ = nullptr;
  X509* caCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* serverCert_ = nullptr;
};

// A small HTTP/1.1 server on 127.0.0.1, over TLS unless given no certificate. Each path has a canned
// answer; "endless" sends body bytes for as long as the client keeps reading, "trickle" one byte every
// 50 ms for ever, as a server that means to hold the client would, "stall" its head and nothing more;
// "generated" announces and sends that many bytes, made as they go out.
class TestServer final : public QTcpServer {
 public:
  struct Answer {
    QByteArray head;  // status line and headers, without the blank line
    QByteArray body;
    bool endless = false;
    bool trickle = false;
    bool stall = false;
    qint64 generated = 0;
  };

  TestServer(const QByteArray& certificatePem = {}, const QByteArray& keyPem = {})
      : certificate_(certificatePem, QSsl::Pem), key_(keyPem, QSsl::Ec, QSsl::Pem) {
    listen(QHostAddress::LocalHost);
  }

  [[nodiscard]] QString origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? "https" : "http").arg(serverPort());
  }
  [[nodiscard]] bool tls() const { return !certificate_.isNull(); }

  std::map<QByteArray, Answer> answers;
  int requests = 0;
  QByteArray lastRequest;  // the head of the last request
  qint64 bodyBytesSent = 0;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
      request->append(socket->readAll());
      if (!request->contains("\r\n\r\n")) return;
      ++requests;
      lastRequest = *request;
      const QByteArray path = request->split(' ').value(1).split('?').value(0);
      request->clear();
      const auto found = answers.find(path);
      const Answer answer = found != answers.end() ? found->second : Answer{"HTTP/1.1 404 Not Found", {}};
      if (answer.stall) {
        socket->write(answer.head + "\r\nContent-Length: 100\r\n\r\n");
        return;
      }
      if (answer.trickle) {
        socket->write(answer.head + "\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
          socket->write("x");
          ++bodyBytesSent;
        });
        timer->start(50);
        return;
      }
      if (!answer.endless && answer.generated == 0) {
        socket->write(answer.head + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
      }
      const qint64 limit = answer.generated;
      socket->write(answer.head +
                    (limit > 0 ? "\r\nContent-Length: " + QByteArray::number(limit) : QByteArray()) +
                    "\r\nConnection: close\r\n\r\n");
      auto left = std::make_shared<qint64>(limit > 0 ? limit : -1);
      const auto more = [this, socket, left] {
        while (socket->state() == QAbstractSocket::ConnectedState && *left != 0 &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < 64 * 1024) {
          const qint64 size = *left < 0 ? 16 * 1024 : std::min<qint64>(*left, 16 * 1024);
          socket->write(QByteArray(static_cast<qsizetype>(size), 'x'));
          bodyBytesSent += size;
          if (*left > 0) *left -= size;
        }
        if (*left == 0 && socket->bytesToWrite() + socket->encryptedBytesToWrite() == 0)
          socket->disconnectFromHost();
      };
      connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
      connect(socket, &QSslSocket::bytesWritten, socket, more);
      more();
    });
    if (tls()) {
      socket->setLocalCertificate(certificate_);
      socket->setPrivateKey(key_);
      socket->startServerEncryption();
    }
  }

 private:
  QSslCertificate certificate_;
  QSslKey key_;
};

}  // namespace nocten::test
