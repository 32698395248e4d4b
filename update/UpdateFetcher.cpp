#include "update/UpdateFetcher.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "core/RunLoop.h"
#include "update/UpdateFeed.h"

namespace nocten {

namespace {

// A transfer that receives nothing for this long gives up, whatever its deadline.
constexpr int kIdleTimeoutMs = 30 * 1000;
// Qt holds no more than this of a streamed body before it stops reading from the socket.
constexpr qint64 kReadBufferBytes = 256 * 1024;

std::string seconds(double value) {
  const auto whole = static_cast<long long>(value);
  return whole == value ? std::to_string(whole) : std::to_string(value);
}

// What went wrong, in words of our own: Qt's error strings repeat the address (user information and
// query included) and what the server said.
std::string describe(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "connection refused";
    case QNetworkReply::RemoteHostClosedError:
      return "the server closed the connection";
    case QNetworkReply::HostNotFoundError:
      return "host not found";
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return "no data for " + seconds(kIdleTimeoutMs / 1000.0) + " s";
    case QNetworkReply::SslHandshakeFailedError:
      return "the server's certificate is not trusted";
    case QNetworkReply::TooManyRedirectsError:
      return "too many redirects";
    case QNetworkReply::InsecureRedirectError:
      return "redirected away from HTTPS";
    default: {
      const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
      return std::string("network error ") + (name ? name : std::to_string(static_cast<int>(error)).c_str());
    }
  }
}

class NetworkFetcher final : public UpdateFetcher {
 public:
  explicit NetworkFetcher(const QByteArray& trustedRootsPem)
      : trustedRoots_(QSslCertificate::fromData(trustedRootsPem, QSsl::Pem)) {}

  void get(Request request, std::function<void(Reply)> done) override {
    if (!isHttpsURL(request.url)) {
      RunLoop::main().post([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
        if (alive.lock()) done(Reply{{}, "not an HTTPS address"});
      });
      return;
    }
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest httpRequest(request.url);
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
    httpRequest.setTransferTimeout(kIdleTimeoutMs);
    // Asked for by name, so that Qt neither offers compressed encodings nor inflates an answer: a
    // small body could otherwise inflate to gigabytes before any limit applies.
    httpRequest.setRawHeader("Accept-Encoding", "identity");
    if (!trustedRoots_.isEmpty()) {
      QSslConfiguration tls = httpRequest.sslConfiguration();
      tls.setCaCertificates(trustedRoots_);
      httpRequest.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager_->get(httpRequest);
    if (request.sink) reply->setReadBufferSize(kReadBufferBytes);

    auto transfer = std::make_shared<Transfer>();
    transfer->reply = reply;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    transfer->deadline =
        RunLoop::main().schedule(transfer->request.deadline, false, [weak = std::weak_ptr(transfer)] {
          if (auto t = weak.lock()) t->stop(Transfer::Stop::deadline);
        });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, receiver_.get(),
                     [transfer] { transfer->checkHeaders(); });
    QObject::connect(reply, &QNetworkReply::readyRead, receiver_.get(), [transfer] { transfer->take(); });
    QObject::connect(reply, &QNetworkReply::finished, receiver_.get(), [transfer] { transfer->finish(); });
  }

 private:
  struct Transfer {
    enum class Stop { none, deadline, tooLong, compressed, sinkRefused };

    QNetworkReply* reply = nullptr;
    Request request;
    std::function<void(Reply)> done;
    TimerRef deadline;
    QByteArray body;
    qint64 received = 0;
    Stop stopped = Stop::none;

    void stop(Stop why) {
      if (stopped != Stop::none) return;
      stopped = why;
      reply->abort();
    }

    [[nodiscard]] int status() const {
      return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void checkHeaders() {
      const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
      if (!encoding.isEmpty() && encoding != "identity") return stop(Stop::compressed);
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (status() == 200 && length.isValid() && length.toLongLong() > request.maxBytes) stop(Stop::tooLong);
    }

    void take() {
      if (stopped != Stop::none) return;
      const QByteArray piece = reply->readAll();
      // The body of a refusal or of a redirect is not the document.
      if (status() != 200) return;
      received += piece.size();
      if (received > request.maxBytes) return stop(Stop::tooLong);
      if (!request.sink) {
        body += piece;
      } else if (!piece.isEmpty() &&
                 !request.sink(piece.constData(), static_cast<std::size_t>(piece.size()))) {
        stop(Stop::sinkRefused);
      }
    }

    void finish() {
      if (stopped == Stop::none && reply->error() == QNetworkReply::NoError) take();
      reply->deleteLater();
      if (deadline) deadline->invalidate();
      Reply result;
      const int code = status();
      switch (stopped) {
        case Stop::deadline:
          result.error = "timed out after " + seconds(request.deadline) + " s";
          break;
        case Stop::tooLong:
          result.error = "longer than " + std::to_string(request.maxBytes) + " bytes";
          break;
        case Stop::compressed:
          result.error = "a compressed answer";
          break;
        case Stop::sinkRefused:
          result.error = "could not keep what arrived";
          break;
        case Stop::none:
          if (reply->error() != QNetworkReply::NoError && code != 0 && code != 200) {
            result.error = "HTTP status " + std::to_string(code);
          } else if (reply->error() != QNetworkReply::NoError) {
            result.error = describe(reply->error());
          } else if (!isHttpsURL(reply->url())) {
            result.error = "redirected away from HTTPS";
          } else if (code != 200) {
            result.error = "HTTP status " + std::to_string(code);
          } else {
            result.body = std::move(body);
          }
          break;
      }
      // Called last: the callback may start the next fetch or drop the fetcher.
      auto callback = std::move(done);
      callback(std::move(result));
    }
  };

  QList<QSslCertificate> trustedRoots_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<QNetworkAccessManager> manager_;
  // Destroyed before the manager, so that replies ended by its destruction call nobody back.
  std::unique_ptr<QObject> receiver_ = std::make_unique<QObject>();
};

}  // namespace

std::unique_ptr<UpdateFetcher> makeNetworkFetcher(const QByteArray& trustedRootsPem) {
  return std::make_unique<NetworkFetcher>(trustedRootsPem);
}

}  // namespace nocten
