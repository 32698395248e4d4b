#include <zlib.h>

#include <optional>

#include "tests/support/Fixture.h"
#include "tests/support/TlsTestServer.h"
#include "tests/support/Wait.h"
#include "update/UpdateFetcher.h"

namespace nocten {
namespace {

using test::TestAuthority;
using test::TestServer;

class UpdateFetcherTest : public test::PlatformTest {
 protected:
  UpdateFetcherTest() : server(authority.serverCertificatePem(), authority.serverKeyPem()) {
    EXPECT_TRUE(server.isListening() && plain.isListening());
    server.answers = {
        {"/feed.json", {"HTTP/1.1 200 OK", "{\"build\": 16}"}},
        {"/moved", {"HTTP/1.1 302 Found\r\nLocation: " + server.origin().toUtf8() + "/feed.json", {}}},
        {"/downgraded", {"HTTP/1.1 302 Found\r\nLocation: " + plain.origin().toUtf8() + "/feed.json", {}}},
        {"/announced", {"HTTP/1.1 200 OK", QByteArray(101, 'x')}},
        {"/endless", {"HTTP/1.1 200 OK", {}, true}},
        {"/failing", {"HTTP/1.1 500 Internal Server Error", "no"}},
        {"/trickle", {"HTTP/1.1 200 OK", {}, false, true}},
        {"/stalled", {"HTTP/1.1 200 OK", {}, false, false, true}},
        {"/inflating", {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip", gzipOfZeros(64 * 1024 * 1024)}},
    };
    plain.answers = server.answers;
  }

  static QByteArray gzipOfZeros(std::size_t size) {
    const std::string zeros(size, '\0');
    uLongf length = compressBound(static_cast<uLong>(size)) + 32;
    QByteArray out(static_cast<qsizetype>(length), '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(length);
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
  }

  UpdateFetcher::Reply fetch(UpdateFetcher& fetcher, const QString& url, qint64 maxBytes = 1000,
                             std::function<bool(const char*, std::size_t)> sink = {}) {
    // Shared with the callback, which may outlive a fetch that timed out.
    auto reply = std::make_shared<std::optional<UpdateFetcher::Reply>>();
    fetcher.get({QUrl(url), maxBytes, 30, std::move(sink)},
                [reply](UpdateFetcher::Reply r) { *reply = std::move(r); });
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

TEST_F(UpdateFetcherTest, ABodyIsStreamedPieceByPieceAndOnlyInTheIdentityEncoding) {
  const auto fetcher = makeNetworkFetcher(authority.rootPem());
  // Streamed: the reply keeps nothing, the sink sees every byte; a sink that gives up ends the fetch.
  qint64 streamed = 0;
  const UpdateFetcher::Reply whole =
      fetch(*fetcher, server.origin() + "/announced", 101, [&](const char*, std::size_t n) {
        streamed += static_cast<qint64>(n);
        return true;
      });
  EXPECT_EQ(whole.error, "");
  EXPECT_TRUE(whole.body.isEmpty());
  EXPECT_EQ(streamed, 101);
  const UpdateFetcher::Reply refused =
      fetch(*fetcher, server.origin() + "/endless", 1 << 30, [](const char*, std::size_t) { return false; });
  EXPECT_EQ(refused.error, "could not keep what arrived");
  EXPECT_TRUE(server.lastRequest.contains("\r\nAccept-Encoding: identity\r\n"))
      << server.lastRequest.toStdString();

  // 64 KiB of gzip that would inflate to 64 MiB: refused as it is, never inflated.
  const UpdateFetcher::Reply compressed = fetch(*fetcher, server.origin() + "/inflating", 1 << 30);
  EXPECT_EQ(compressed.error, "a compressed answer");
  EXPECT_TRUE(compressed.body.isEmpty());
}

TEST_F(UpdateFetcherTest, AFetchEndsAtItsDeadlineHoweverTheServerDripsAndErrorsNameNoAddress) {
  const auto fetcher = makeNetworkFetcher(authority.rootPem());
  for (const char* path : {"/trickle", "/stalled"}) {
    SCOPED_TRACE(path);
    auto reply = std::make_shared<std::optional<UpdateFetcher::Reply>>();
    fetcher->get({QUrl(server.origin() + path), 1 << 20, 30, {}},
                 [reply](UpdateFetcher::Reply r) { *reply = std::move(r); });
    // Under way: the server has answered and, for the trickle, sent some of its body.
    const qint64 sent = server.bodyBytesSent;
    ASSERT_TRUE(test::waitUntil(
        [&] {
          return server.lastRequest.contains(path) && (path[1] == 's' || server.bodyBytesSent > sent + 2);
        },
        30000));
    loop.advance(29.9);
    EXPECT_FALSE(reply->has_value());
    loop.advance(0.1);
    ASSERT_TRUE(test::waitUntil([&] { return reply->has_value(); }, 30000));
    EXPECT_EQ((*reply)->error, "timed out after 30 s");
  }

  // What goes wrong is said in words of our own: Qt's strings repeat the address, secrets and all.
  const QString secret =
      QStringLiteral("https://reader:secret@127.0.0.1:%1/missing?token=abc").arg(server.serverPort());
  const UpdateFetcher::Reply missing = fetch(*fetcher, secret);
  EXPECT_EQ(missing.error, "HTTP status 404");
  const UpdateFetcher::Reply failing = fetch(*fetcher, server.origin() + "/failing?token=abc");
  EXPECT_EQ(failing.error, "HTTP status 500");
  const auto strict = makeNetworkFetcher();
  const UpdateFetcher::Reply untrusted = fetch(*strict, secret);
  EXPECT_EQ(untrusted.error, "the server's certificate is not trusted");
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
