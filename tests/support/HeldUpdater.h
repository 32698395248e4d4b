#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/RunLoop.h"
#include "core/UserDefaults.h"
#include "update/SoftwareUpdater.h"
#include "update/UpdateFetcher.h"

namespace nocten::test {

// The real software updater over a fetcher that answers only when told: while its check waits, the
// updater cannot begin another. Needs a bundle whose feed address (NoctenUpdateFeedURL) is HTTPS, such as
// kFeed.
class HeldUpdater {
 public:
  static constexpr const char* kFeed = "https://updates.nocten.example/feed.json";
  // An Ed25519 public key (RFC 8032's first test key): with the feed, what makes the updater able to
  // check.
  static constexpr const char* kPublicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

  HeldUpdater() {
    // Checked a moment ago: no automatic check comes due while a test drives its own.
    UserDefaults::standard().set(SoftwareUpdater::kLastCheckTimeKey,
                                 static_cast<double>(RunLoop::main().now().toMSecsSinceEpoch()) / 1000.0);
    SoftwareUpdater::Hooks hooks;
    hooks.makeFetcher = [this] { return std::make_unique<Fetcher>(*this); };
    updater = std::make_unique<SoftwareUpdater>(std::move(hooks));
  }

  // Starts a check that stays open until finishChecks().
  void beginCheck() { updater->checkForUpdates(); }
  // Ends every open check with a failure to reach the feed.
  void finishChecks() {
    auto open = std::move(pending);
    pending.clear();
    for (auto& done : open) done({{}, "unreachable"});
  }
  // Fetches asked for so far: one per check that reached the network.
  [[nodiscard]] int checksStarted() const { return fetches; }

  std::vector<std::function<void(UpdateFetcher::Reply)>> pending;
  std::unique_ptr<SoftwareUpdater> updater;

 private:
  class Fetcher final : public UpdateFetcher {
   public:
    explicit Fetcher(HeldUpdater& owner) : owner_(owner) {}
    void get(Request, std::function<void(Reply)> done) override {
      ++owner_.fetches;
      owner_.pending.push_back(std::move(done));
    }

   private:
    HeldUpdater& owner_;
  };
  int fetches = 0;
};

}  // namespace nocten::test
