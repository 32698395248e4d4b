#pragma once

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>

namespace nocten {

// Fetches what the updater reads from the network: the feed and the archive.
class UpdateFetcher {
 public:
  struct Reply {
    QByteArray body;
    std::string error;  // empty on success
  };

  virtual ~UpdateFetcher() = default;
  // Fetches an HTTPS address (any other scheme, also after a redirect, is an error). `done` runs once,
  // later, on the main thread, unless the fetcher is destroyed first. A body longer than maxBytes is
  // an error, and its transfer is cut off there.
  virtual void get(const QUrl& url, qint64 maxBytes, std::function<void(Reply)> done) = 0;
};

// Over Qt's network access manager, which it creates when first asked to fetch. Servers are verified
// against the system's certificate authorities, or only against `trustedRootsPem` when it holds any
// (the tests' own authority).
std::unique_ptr<UpdateFetcher> makeNetworkFetcher(const QByteArray& trustedRootsPem = {});

}  // namespace nocten
