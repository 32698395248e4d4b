#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <optional>

#include "tests/support/Fixture.h"
#include "tests/support/Wait.h"
#include "update/UpdateFetcher.h"

namespace nocten {
namespace {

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
// answer; "endless" sends body bytes for as long as the client keeps reading.
class TestServer final : public QTcpServer {
 public:
  struct Answer {
    QByteArray head;  // status line and headers, without the blank line
    QByteArray body;
    bool endless = false;
  };

  TestServer(const QByteArray& certificatePem = {}, const QByteArray& keyPem = {})
      : certificate_(certificatePem, QSsl::Pem), key_(keyPem, QSsl::Ec, QSsl::Pem) {
    EXPECT_TRUE(listen(QHostAddress::LocalHost));
  }

  [[nodiscard]] QString origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? "https" : "http").arg(serverPort());
  }
  [[nodiscard]] bool tls() const { return !certificate_.isNull(); }

  std::map<QByteArray, Answer> answers;
  int requests = 0;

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
      const QByteArray path = request->split(' ').value(1);
      request->clear();
      const auto found = answers.find(path);
      const Answer answer = found != answers.end() ? found->second : Answer{"HTTP/1.1 404 Not Found", {}};
      if (!answer.endless) {
        socket->write(answer.head + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
        return;
      }
      socket->write(answer.head + "\r\nConnection: close\r\n\r\n");
      const auto more = [socket] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() + socket->encryptedBytesToWrite() < 64 * 1024) {
          socket->write(QByteArray(16 * 1024, 'x'));
        }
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

class UpdateFetcherTest : public test::PlatformTest {
 protected:
  UpdateFetcherTest() : server(authority.serverCertificatePem(), authority.serverKeyPem()) {
    server.answers = {
        {"/feed.json", {"HTTP/1.1 200 OK", "{\"build\": 16}"}},
        {"/moved", {"HTTP/1.1 302 Found\r\nLocation: " + server.origin().toUtf8() + "/feed.json", {}}},
        {"/downgraded", {"HTTP/1.1 302 Found\r\nLocation: " + plain.origin().toUtf8() + "/feed.json", {}}},
        {"/announced", {"HTTP/1.1 200 OK", QByteArray(101, 'x')}},
        {"/endless", {"HTTP/1.1 200 OK", {}, true}},
        {"/failing", {"HTTP/1.1 500 Internal Server Error", "no"}},
    };
    plain.answers = server.answers;
  }

  UpdateFetcher::Reply fetch(UpdateFetcher& fetcher, const QString& url, qint64 maxBytes = 1000) {
    // Shared with the callback, which may outlive a fetch that timed out.
    auto reply = std::make_shared<std::optional<UpdateFetcher::Reply>>();
    fetcher.get(QUrl(url), maxBytes, [reply](UpdateFetcher::Reply r) { *reply = std::move(r); });
    EXPECT_TRUE(test::waitUntil(
        [&] {
          loop.runPending();
          return reply->has_value();
        },
        30000))
        << url.toStdString();
    return reply->value_or(UpdateFetcher::Reply{{}, "no reply"});
  }

  TestAuthority authority;
  TestServer server;
  TestServer plain;
};

TEST_F(UpdateFetcherTest, OnlyATrustedHttpsServerIsReadAndNothingBeyondTheLimit) {
  struct Case {
    const char* path;
    qint64 maxBytes;
    QByteArray body;    // on success
    const char* error;  // when one is expected: a part of it
  };
  const QByteArray feed = "{\"build\": 16}";
  const Case cases[] = {
      {"/feed.json", 1000, feed, nullptr},
      {"/moved", 1000, feed, nullptr},
      {"/downgraded", 1000, {}, ""},
      {"/announced", 100, {}, "longer than 100 bytes"},
      {"/announced", 101, QByteArray(101, 'x'), nullptr},
      {"/endless", 100000, {}, "longer than 100000 bytes"},
      {"/failing", 1000, {}, ""},
  };
  const auto fetcher = makeNetworkFetcher(authority.rootPem());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const UpdateFetcher::Reply reply = fetch(*fetcher, server.origin() + c.path, c.maxBytes);
    if (c.error) {
      EXPECT_NE(reply.error, "");
      EXPECT_NE(reply.error.find(c.error), std::string::npos) << reply.error;
      EXPECT_TRUE(reply.body.isEmpty());
    } else {
      EXPECT_EQ(reply.error, "");
      EXPECT_EQ(reply.body, c.body);
    }
  }
  // The redirect to plain HTTP was not followed.
  EXPECT_EQ(plain.requests, 0);
}

TEST_F(UpdateFetcherTest, PlainHttpAndUnknownCertificatesAreRefused) {
  const auto fetcher = makeNetworkFetcher(authority.rootPem());
  const UpdateFetcher::Reply http = fetch(*fetcher, plain.origin() + "/feed.json");
  EXPECT_EQ(http.error, "not an HTTPS address");
  EXPECT_EQ(plain.requests, 0);

  // Without the test's authority the server's certificate is trusted by nobody.
  const auto strict = makeNetworkFetcher();
  const int served = server.requests;
  const UpdateFetcher::Reply unknown = fetch(*strict, server.origin() + "/feed.json");
  EXPECT_NE(unknown.error, "");
  EXPECT_TRUE(unknown.body.isEmpty());
  EXPECT_EQ(server.requests, served);
}

}  // namespace
}  // namespace nocten
