#include <openssl/evp.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <filesystem>

#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "tests/support/Fixture.h"
#include "update/SoftwareUpdater.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFeed = "https://updates.example/feed.json";
constexpr const char* kArchiveURL = "https://updates.example/Nocten-16.tar.gz";
constexpr const char* kIdentifier = "one.tavirel.nocten.mac";

class KeyPair {
 public:
  KeyPair() {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key_);
    EVP_PKEY_CTX_free(context);
  }
  ~KeyPair() { EVP_PKEY_free(key_); }
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;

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

 private:
  EVP_PKEY* key_ = nullptr;
};

// OpenSSL's own answer, without the updater's refusal of weak keys.
bool opensslAccepts(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool accepted =
      EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<std::size_t>(message.size())) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return accepted;
}

struct ReleaseBundle {
  std::string folder = "Nocten.app";
  std::string identifier = kIdentifier;
  std::string build = "16";
  bool executable = true;
  std::string marker = "new";
};

void writeBundle(const std::string& parent, const ReleaseBundle& bundle) {
  const std::string contents = parent + "/" + bundle.folder + "/Contents";
  fs::create_directories(contents + "/MacOS");
  if (bundle.executable) {
    test::writeText(contents + "/MacOS/Nocten", "#!/bin/sh\n# " + bundle.marker + "\n");
    ::chmod((contents + "/MacOS/Nocten").c_str(), 0755);
  }
  const Value::Dictionary info{{"CFBundleIdentifier", bundle.identifier}, {"CFBundleVersion", bundle.build}};
  test::writeText(contents + "/Info.plist", *PropertyList::toXml(info));
}

class SoftwareUpdaterTest : public test::PlatformTest {
 protected:
  struct Request {
    QUrl url;
    qint64 maxBytes;
    std::function<void(UpdateFetcher::Reply)> done;
  };

  class FakeFetcher final : public UpdateFetcher {
   public:
    explicit FakeFetcher(std::vector<Request>& requests) : requests_(requests) {}
    void get(const QUrl& url, qint64 maxBytes, std::function<void(Reply)> done) override {
      requests_.push_back({url, maxBytes, std::move(done)});
    }

   private:
    std::vector<Request>& requests_;
  };

  SoftwareUpdaterTest() {
    UserDefaults::standard().set("debugLoggingEnabled", true);
    DebugLog::resetShared();
    applications = home() + "/Applications";
    writeBundle(applications, {.build = "15", .marker = "old"});
    fake.bundle.path = applications + "/Nocten.app";
    fake.bundle.info = {
        {"CFBundleIdentifier", kIdentifier},   {"CFBundleVersion", "15"},
        {"NoctenUpdateFeedURL", kFeed},        {"NoctenUpdatePublicKey", key.publicBase64()},
        {"NoctenUpdateAutomaticChecks", true}, {"NoctenUpdateAutomaticInstall", true},
        {"NoctenUpdateCheckInterval", 21600},
    };
    // Checked a moment ago: no automatic check is due while a test drives its own.
    UserDefaults::standard().set(SoftwareUpdater::kLastCheckTimeKey,
                                 static_cast<double>(loop.now().toMSecsSinceEpoch()) / 1000.0);
    fake.processes.answer = [](const std::string& path, const std::vector<std::string>& arguments) {
      if (path != "/bin/tar") return -1;
      QStringList list;
      for (const auto& argument : arguments) list << QString::fromStdString(argument);
      return QProcess::execute(QStringLiteral("/bin/tar"), list);
    };
  }

  SoftwareUpdater::Hooks hooks() {
    SoftwareUpdater::Hooks hooks;
    hooks.lockIsUp = [this] { return lockUp; };
    hooks.makeFetcher = [this] {
      ++fetchersMade;
      return std::make_unique<FakeFetcher>(requests);
    };
    return hooks;
  }

  std::unique_ptr<SoftwareUpdater> makeUpdater() {
    auto updater = std::make_unique<SoftwareUpdater>(hooks());
    updater->start();
    return updater;
  }

  // The archive of a bundle, as the release would publish it.
  QByteArray archiveOf(const ReleaseBundle& bundle) {
    const std::string source = home() + "/release-" + std::to_string(++archives);
    writeBundle(source, bundle);
    const QString archive = QString::fromStdString(source + ".tar.gz");
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("/bin/tar"), {"-czf", archive, "-C", QString::fromStdString(source),
                                                       QString::fromStdString(bundle.folder)}),
        0);
    return QByteArray::fromStdString(test::readText(archive.toStdString()));
  }

  static QByteArray feedFor(const QByteArray& archive, const QByteArray& signature, qint64 length = -1) {
    const QJsonObject object{{"version", "1.1"},
                             {"build", 16},
                             {"url", kArchiveURL},
                             {"length", static_cast<double>(length < 0 ? archive.size() : length)},
                             {"signature", QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(object).toJson();
  }

  // Answers the oldest open request.
  void answer(UpdateFetcher::Reply reply) {
    ASSERT_FALSE(requests.empty());
    Request request = std::move(requests.front());
    requests.erase(requests.begin());
    request.done(std::move(reply));
  }

  // A user-started check that finds `feed` and receives `archive`.
  void checkAndDownload(SoftwareUpdater& updater, const QByteArray& feed, const QByteArray& archive) {
    updater.checkForUpdates();
    answer({feed, {}});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().url, QUrl(kArchiveURL));
    answer({archive, {}});
  }

  [[nodiscard]] bool logged(const std::string& text) const {
    for (const QString& line : DebugLog::shared().lines()) {
      if (line.contains(QString::fromStdString(text))) return true;
    }
    return false;
  }

  [[nodiscard]] std::string runningMarker() const {
    return test::readText(applications + "/Nocten.app/Contents/MacOS/Nocten");
  }

  [[nodiscard]] std::vector<std::string> applicationsFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(applications)) names.push_back(entry.path().filename());
    return names;
  }

  KeyPair key;
  std::string applications;
  std::vector<Request> requests;
  int fetchersMade = 0;
  int archives = 0;
  bool lockUp = false;
};

TEST_F(SoftwareUpdaterTest, AutomaticChecksComeAnIntervalAfterTheLastOne) {
  struct Case {
    const char* name;
    std::optional<double> lastCheckAgo;  // seconds before now; none: never checked
    std::optional<bool> storedChoice;
    std::optional<double> firstDue;  // none: no automatic check at all
  };
  const Case cases[] = {
      {"never checked", std::nullopt, std::nullopt, 0},
      {"checked 1000 s ago", 1000, std::nullopt, 20600},
      {"checked long ago", 90000, std::nullopt, 0},
      {"last check in the future", -5000, std::nullopt, 21600},
      {"automatic checks switched off", 1000, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    fetchersMade = 0;
    DebugLog::resetShared();
    auto& defaults = UserDefaults::standard();
    defaults.remove(SoftwareUpdater::kLastCheckTimeKey);
    defaults.remove(SoftwareUpdater::kAutomaticChecksKey);
    const double now = static_cast<double>(loop.now().toMSecsSinceEpoch()) / 1000.0;
    if (c.lastCheckAgo) defaults.set(SoftwareUpdater::kLastCheckTimeKey, now - *c.lastCheckAgo);
    if (c.storedChoice) defaults.set(SoftwareUpdater::kAutomaticChecksKey, *c.storedChoice);

    auto updater = makeUpdater();
    if (!c.firstDue) {
      loop.advance(3 * SoftwareUpdater::kDefaultCheckInterval);
      EXPECT_EQ(fetchersMade, 0);
      continue;
    }
    if (*c.firstDue > 0) {
      loop.advance(*c.firstDue - 1);
      // Nothing touches the network before the check is due.
      EXPECT_EQ(fetchersMade, 0);
      loop.advance(1);
    } else {
      loop.runPending();
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().url, QUrl(kFeed));
    answer({{}, "Host not found"});
    EXPECT_TRUE(logged("update: check failed: Host not found"));

    loop.advance(SoftwareUpdater::kDefaultCheckInterval - 1);
    EXPECT_TRUE(requests.empty());
    loop.advance(1);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(fetchersMade, 1);
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(SoftwareUpdaterTest, OneCheckAtATimeAndOnlyOverHttps) {
  {
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->canCheckForUpdates());
    QSignalSpy spy(updater.get(), &SoftwareUpdater::canCheckForUpdatesChanged);
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(requests.size(), 1u);
    answer({QByteArray(R"({"version":"1.1","build":15})"), {}});
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(spy.count(), 2);
  }

  for (const char* address :
       {"", "http://updates.example/feed.json", "https:///feed.json", "ftp://updates.example/f"}) {
    SCOPED_TRACE(address);
    fake.bundle.info.insert_or_assign("NoctenUpdateFeedURL", address);
    fetchersMade = 0;
    auto updater = makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    loop.advance(SoftwareUpdater::kDefaultCheckInterval * 2);
    EXPECT_EQ(fetchersMade, 0);
  }
}

TEST_F(SoftwareUpdaterTest, OnlyAWellFormedFeedOfANewerBuildLeadsToADownload) {
  const QByteArray signature = QByteArray(64, 's').toBase64();
  const auto feed = [&](const char* fields) {
    return QByteArray("{") + fields + R"(, "signature": ")" + signature + R"("})";
  };
  struct Case {
    const char* name;
    QByteArray body;
    const char* logLine;  // nullptr: a download is asked for
  };
  const Case cases[] = {
      {"newer build", feed(R"("version":"1.1","build":16,"url":"https://u.example/a.tar.gz","length":100)"),
       nullptr},
      {"not JSON", "<rss><channel/></rss>", "feed refused: not JSON"},
      {"not an object", "[1, 2]", "feed refused: not a JSON object"},
      {"no version", feed(R"("build":16,"url":"https://u.example/a.tar.gz","length":100)"), "no version"},
      {"build as text", feed(R"("version":"1.1","build":"16","url":"https://u.example/a","length":100)"),
       "no build number"},
      {"fractional build", feed(R"("version":"1.1","build":16.5,"url":"https://u.example/a","length":100)"),
       "no build number"},
      {"plain HTTP archive",
       feed(R"("version":"1.1","build":16,"url":"http://u.example/a.tar.gz","length":100)"),
       "archive address is not HTTPS"},
      {"no archive address", feed(R"("version":"1.1","build":16,"length":100)"),
       "archive address is not HTTPS"},
      {"no length", feed(R"("version":"1.1","build":16,"url":"https://u.example/a.tar.gz")"),
       "no archive length"},
      {"length too large",
       feed(R"("version":"1.1","build":16,"url":"https://u.example/a.tar.gz","length":1e12)"),
       "no archive length"},
      {"no signature", R"({"version":"1.1","build":16,"url":"https://u.example/a.tar.gz","length":100})",
       "no signature"},
      {"short signature",
       R"({"version":"1.1","build":16,"url":"https://u.example/a","length":100,"signature":"c2lnbg=="})",
       "no signature"},
      {"same build", feed(R"("version":"1.0","build":15,"url":"https://u.example/a.tar.gz","length":100)"),
       ""},
      {"older build", feed(R"("version":"0.9","build":14,"url":"https://u.example/a.tar.gz","length":100)"),
       ""},
  };
  auto updater = makeUpdater();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLog::resetShared();
    updater->checkForUpdates();
    answer({c.body, {}});
    if (!c.logLine) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests.front().url, QUrl("https://u.example/a.tar.gz"));
      EXPECT_EQ(requests.front().maxBytes, 100);
      answer({{}, "cancelled"});
    } else {
      EXPECT_TRUE(requests.empty());
      // An older or equal build is no news and no error.
      EXPECT_TRUE(*c.logLine ? logged(c.logLine) : DebugLog::shared().lines().isEmpty());
    }
    EXPECT_TRUE(updater->canCheckForUpdates());
  }
}

TEST_F(SoftwareUpdaterTest, AnAutomaticCheckDownloadsOnlyWhenAllowedAndNeverDuringANightsLock) {
  const QByteArray archive = archiveOf({});
  const QByteArray feed = feedFor(archive, key.sign(archive));
  struct Case {
    const char* name;
    bool userInitiated;
    bool automaticDownloads;
    bool downloads;
  };
  const Case cases[] = {
      {"automatic, downloads on", false, true, true},
      {"automatic, downloads off", false, false, false},
      {"asked by the user, downloads off", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    DebugLog::resetShared();
    UserDefaults::standard().remove(SoftwareUpdater::kLastCheckTimeKey);
    UserDefaults::standard().set(SoftwareUpdater::kAutomaticDownloadsKey, c.automaticDownloads);
    auto updater = makeUpdater();
    loop.runPending();
    if (c.userInitiated) {
      answer({{}, "timed out"});
      updater->checkForUpdates();
    }
    answer({feed, {}});
    EXPECT_EQ(requests.size(), c.downloads ? 1u : 0u);
    EXPECT_EQ(logged("update: 1.1 (build 16) available"), !c.downloads);
  }

  // A check that comes due during a night's lock waits an interval; one that was under way when the
  // lock came up downloads nothing.
  requests.clear();
  UserDefaults::standard().remove(SoftwareUpdater::kLastCheckTimeKey);
  UserDefaults::standard().set(SoftwareUpdater::kAutomaticDownloadsKey, true);
  lockUp = true;
  auto updater = makeUpdater();
  loop.runPending();
  EXPECT_TRUE(requests.empty());
  lockUp = false;
  loop.advance(SoftwareUpdater::kDefaultCheckInterval);
  ASSERT_EQ(requests.size(), 1u);
  lockUp = true;
  answer({feed, {}});
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(logged("not downloaded during a night's lock"));
  EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(SoftwareUpdaterTest, OnlyAnArchiveThatVerifiesIsUnpackedAndStaged) {
  const QByteArray archive = archiveOf({});
  KeyPair stranger;
  QByteArray flipped = archive;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);

  // With the build's placeholder key (32 zero bytes) OpenSSL accepts a forged signature (R the
  // identity point, S zero) for about one message in four; find such an archive.
  const std::string placeholder(43, 'A');
  const QByteArray zeroKey(32, '\0');
  QByteArray forged(64, '\0');
  forged[0] = 1;
  QByteArray forgedArchive = archive;
  for (int variant = 0; variant < 256 && !opensslAccepts(zeroKey, forged, forgedArchive); ++variant) {
    forgedArchive[4] = static_cast<char>(variant);  // the gzip header's time stamp: still a valid archive
  }
  ASSERT_TRUE(opensslAccepts(zeroKey, forged, forgedArchive));

  struct Case {
    const char* name;
    QByteArray feed;
    QByteArray delivered;
    std::string publicKey;
    const char* logLine;  // nullptr: staged
  };
  const Case cases[] = {
      {"signed with our key", feedFor(archive, key.sign(archive)), archive, key.publicBase64(), nullptr},
      {"one byte flipped", feedFor(archive, key.sign(archive)), flipped, key.publicBase64(),
       "the signature does not verify"},
      {"longer than announced", feedFor(archive, key.sign(archive), archive.size() - 1), archive,
       key.publicBase64(), "bytes instead of"},
      {"signed with another key", feedFor(archive, stranger.sign(archive)), archive, key.publicBase64(),
       "the signature does not verify"},
      {"placeholder key, forged signature", feedFor(forgedArchive, forged), forgedArchive, placeholder + "=",
       "the signature does not verify"},
      {"no key in the bundle", feedFor(archive, key.sign(archive)), archive, "", "no valid public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.processes.calls.clear();
    fake.bundle.info.insert_or_assign("NoctenUpdatePublicKey", c.publicKey);
    auto updater = makeUpdater();
    checkAndDownload(*updater, c.feed, c.delivered);
    const std::string staging = SoftwareUpdater::stagingDirectory();
    if (!c.logLine) {
      EXPECT_EQ(updater->stagedBuild(), 16);
      EXPECT_EQ(fake.processes.calls.size(), 1u);
      EXPECT_TRUE(logged("update: 1.1 (build 16) staged"));
      EXPECT_TRUE(fs::is_regular_file(staging + "/unpacked/Nocten.app/Contents/MacOS/Nocten"));
      EXPECT_FALSE(fs::exists(staging + "/update.tar.gz"));
      EXPECT_EQ(fs::status(staging).permissions() & fs::perms::all, fs::perms::owner_all);
    } else {
      EXPECT_FALSE(updater->stagedBuild());
      EXPECT_TRUE(fake.processes.calls.empty());
      EXPECT_FALSE(fs::exists(staging));
      EXPECT_TRUE(logged(c.logLine));
    }
    EXPECT_TRUE(updater->canCheckForUpdates());
    fs::remove_all(staging);
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(SoftwareUpdaterTest, AnUnpackedBundleMustBeOursAndTheAnnouncedBuild) {
  struct Case {
    const char* name;
    ReleaseBundle bundle;
    const char* logLine;
  };
  const Case cases[] = {
      {"another identifier", {.identifier = "com.example.other"}, "another bundle identifier"},
      {"no executable", {.executable = false}, "no executable in the bundle"},
      {"another build", {.build = "17"}, "not the announced build"},
      {"another folder", {.folder = "Other.app"}, "no Nocten.app in the archive"},
  };
  std::vector<std::pair<const char*, QByteArray>> archivesToTry;
  for (const Case& c : cases) archivesToTry.emplace_back(c.logLine, archiveOf(c.bundle));
  archivesToTry.emplace_back("could not unpack the archive", QByteArray("signed, but not an archive"));

  auto updater = makeUpdater();
  for (const auto& [logLine, archive] : archivesToTry) {
    SCOPED_TRACE(logLine);
    checkAndDownload(*updater, feedFor(archive, key.sign(archive)), archive);
    EXPECT_TRUE(logged(logLine));
    EXPECT_FALSE(updater->stagedBuild());
    EXPECT_FALSE(fs::exists(SoftwareUpdater::stagingDirectory()));
  }
  EXPECT_EQ(runningMarker(), "#!/bin/sh\n# old\n");
}

TEST_F(SoftwareUpdaterTest, TheStagedBundleReplacesTheAppAtQuitAndAFailedSwapKeepsTheOldOne) {
  struct Case {
    const char* name;
    int failingRename;  // 1 staged → beside the app, 2 app → aside, 3 update → in; 0 none
    std::errc error;
    bool lock;
    bool installed;
  };
  const Case cases[] = {
      {"plain", 0, {}, false, true},
      {"staging folder on another file system", 1, std::errc::cross_device_link, false, true},
      {"the app cannot be moved aside", 2, std::errc::permission_denied, false, false},
      {"the update cannot be moved in", 3, std::errc::permission_denied, false, false},
      {"a night's lock is up", 0, {}, true, false},
  };
  const QByteArray archive = archiveOf({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(applications);
    writeBundle(applications, {.build = "15", .marker = "old"});
    int renames = 0;
    auto withRename = hooks();
    withRename.rename = [&](const std::string& from, const std::string& to) {
      if (++renames == c.failingRename) return std::make_error_code(c.error);
      std::error_code ec;
      fs::rename(from, to, ec);
      return ec;
    };
    SoftwareUpdaterController controller(std::move(withRename));
    checkAndDownload(*controller.updater(), feedFor(archive, key.sign(archive)), archive);
    ASSERT_EQ(controller.updater()->stagedBuild(), 16);
    lockUp = c.lock;
    DebugLog::resetShared();
    controller.applicationWillTerminate();
    lockUp = false;

    EXPECT_EQ(runningMarker(), c.installed ? "#!/bin/sh\n# new\n" : "#!/bin/sh\n# old\n");
    EXPECT_EQ(applicationsFolder(), std::vector<std::string>{"Nocten.app"});
    const auto executable = fs::status(applications + "/Nocten.app/Contents/MacOS/Nocten").permissions();
    EXPECT_NE(executable & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(logged("update: build 16 installed"), c.installed);
    EXPECT_EQ(DebugLog::shared().lines().size(), 1);
    // A lock keeps the update staged; an attempt, whether it worked or not, clears it away.
    EXPECT_EQ(controller.updater()->stagedBuild().has_value(), c.lock);
    EXPECT_EQ(fs::exists(SoftwareUpdater::stagingDirectory()), c.lock);
    fs::remove_all(SoftwareUpdater::stagingDirectory());
  }
}

TEST_F(SoftwareUpdaterTest, TheFlagsAreTheUsersStoredChoice) {
  struct Flag {
    const char* property;
    const char* key;
    const char* signal;
  };
  const Flag flags[] = {
      {"automaticallyChecksForUpdates", SoftwareUpdater::kAutomaticChecksKey,
       SIGNAL(automaticallyChecksForUpdatesChanged())},
      {"automaticallyDownloadsUpdates", SoftwareUpdater::kAutomaticDownloadsKey,
       SIGNAL(automaticallyDownloadsUpdatesChanged())},
  };
  for (const Flag& flag : flags) {
    SCOPED_TRACE(flag.property);
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->property(flag.property).toBool());  // the property list's value
    QSignalSpy spy(updater.get(), flag.signal);
    updater->setProperty(flag.property, false);
    updater->setProperty(flag.property, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(UserDefaults::standard().typedBool(flag.key), false);
    EXPECT_FALSE(makeUpdater()->property(flag.property).toBool());
    // Kept even where it equals the property list's value.
    updater->setProperty(flag.property, true);
    EXPECT_EQ(UserDefaults::standard().typedBool(flag.key), true);
  }

  // Switching automatic checks off drops the due check; switching them on brings it back.
  UserDefaults::standard().remove(SoftwareUpdater::kLastCheckTimeKey);
  auto updater = makeUpdater();
  updater->setAutomaticallyChecksForUpdates(false);
  loop.advance(SoftwareUpdater::kDefaultCheckInterval * 2);
  EXPECT_TRUE(requests.empty());
  updater->setAutomaticallyChecksForUpdates(true);
  loop.runPending();
  EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace nocten
