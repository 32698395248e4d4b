#include "update/UpdateFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "core/RunLoop.h"
#include "update/UpdateFeed.h"

namespace nocten {

namespace {

// A stalled transfer gives up after this long without data.
constexpr int kTransferTimeoutMs = 60 * 1000;

class NetworkFetcher final : public UpdateFetcher {
 public:
  explicit NetworkFetcher(const QByteArray& trustedRootsPem)
      : trustedRoots_(QSslCertificate::fromData(trustedRootsPem, QSsl::Pem)) {}

  void get(const QUrl& url, qint64 maxBytes, std::function<void(Reply)> done) override {
    if (!isHttpsURL(url)) {
      RunLoop::main().post([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
        if (alive.lock()) done(Reply{{}, "not an HTTPS address"});
      });
      return;
    }
    if (!manager_) manager_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (!trustedRoots_.isEmpty()) {
      QSslConfiguration tls = request.sslConfiguration();
      tls.setCaCertificates(trustedRoots_);
      request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager_->get(request);
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, receiver_.get(),
                     [reply, maxBytes, tooLong](qint64 received, qint64 total) {
                       if (*tooLong || (received <= maxBytes && total <= maxBytes)) return;
                       *tooLong = true;
                       reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, receiver_.get(),
                     [reply, maxBytes, tooLong, done = std::move(done)] {
                       reply->deleteLater();
                       Reply result;
                       const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                       if (*tooLong) {
                         result.error = "longer than " + std::to_string(maxBytes) + " bytes";
                       } else if (reply->error() != QNetworkReply::NoError) {
                         result.error = reply->errorString().toStdString();
                       } else if (!isHttpsURL(reply->url())) {
                         result.error = "redirected away from HTTPS";
                       } else if (status != 200) {
                         result.error = "HTTP status " + std::to_string(status);
                       } else {
                         result.body = reply->readAll();
                         if (result.body.size() > maxBytes) {
                           result.body.clear();
                           result.error = "longer than " + std::to_string(maxBytes) + " bytes";
                         }
                       }
                       done(std::move(result));
                     });
  }

 private:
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
