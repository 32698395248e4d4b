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
  struct Request {
    QUrl url;
    // A body longer than this is an error, and its transfer is cut off there.
    qint64 maxBytes = 0;
    // Seconds the whole transfer may take, on the main run loop's clock.
    double deadline = 0;
    // When set, the body is handed over here piece by piece as it arrives instead of being kept in
    // the reply; false ends the transfer with an error.
    std::function<bool(const char* data, std::size_t size)> sink;
  };
  struct Reply {
    QByteArray body;    // empty when the request had a sink
    std::string error;  // empty on success; says nothing of the address
  };

  virtual ~UpdateFetcher() = default;
  // Fetches an HTTPS address (any other scheme, also after a redirect, is an error) in the identity
  // encoding. `done` runs once, later, on the main thread, unless the fetcher is destroyed first.
  virtual void get(Request request, std::function<void(Reply)> done) = 0;
};

// Over Qt's network access manager, which it creates when first asked to fetch. Servers are verified
// against the system's certificate authorities, or only against `trustedRootsPem` when it holds any
// (the tests' own authority).
std::unique_ptr<UpdateFetcher> makeNetworkFetcher(const QByteArray& trustedRootsPem = {});

}  // namespace nocten
