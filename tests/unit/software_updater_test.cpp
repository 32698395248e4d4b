#include <openssl/evp.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <filesystem>
#include <map>

#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "tests/support/Fixture.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TarWriter.h"
#include "update/BundleInstall.h"
#include "update/FileLock.h"
#include "update/SoftwareUpdater.h"

namespace nocten {
namespace {

namespace fs = std::filesystem;
using Step = BundleInstall::Step;

constexpr const char* kFeed = "https://updates.example/feed.json";
constexpr const char* kArchiveURL = "https://updates.example/Nocten-16.tar.gz";
constexpr const char* kIdentifier = "one.tavirel.nocten.mac";

using KeyPair = test::SigningKey;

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

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

enum class Executable {
  script,        // a shell script that starts
  none,          // no executable at all
  truncated,     // the first 8 KiB of a real program
  crashes,       // dies of a segmentation fault as it starts
  failsInPlace,  // starts beside the app but not at the app's own place
  hangs,
};

struct ReleaseBundle {
  std::string folder = "Nocten.app";
  std::string identifier = kIdentifier;
  std::string build = "16";
  Executable executable = Executable::script;
  std::string marker = "new";
};

void writeBundle(const std::string& parent, const ReleaseBundle& bundle) {
  const std::string contents = parent + "/" + bundle.folder + "/Contents";
  const std::string executable = contents + "/MacOS/Nocten";
  fs::create_directories(contents + "/MacOS");
  switch (bundle.executable) {
    case Executable::none:
      break;
    case Executable::script:
      test::writeText(executable, "#!/bin/sh\n# " + bundle.marker + "\n");
      break;
    case Executable::truncated:
      test::writeText(executable, test::readText("/bin/true").substr(0, 8192));
      break;
    case Executable::crashes:
      test::writeText(executable, "#!/bin/sh\n# " + bundle.marker + "\nkill -SEGV $$\n");
      break;
    case Executable::failsInPlace:
      test::writeText(executable,
                      "#!/bin/sh\n# " + bundle.marker + "\ncase \"$0\" in */Nocten.app/*) exit 3;; esac\n");
      break;
    case Executable::hangs:
      test::writeText(executable, "#!/bin/sh\n# " + bundle.marker + "\nexec sleep 600\n");
      break;
  }
  if (bundle.executable != Executable::none) ::chmod(executable.c_str(), 0755);
  const Value::Dictionary info{{"CFBundleIdentifier", bundle.identifier}, {"CFBundleVersion", bundle.build}};
  test::writeText(contents + "/Info.plist", *PropertyList::toXml(info));
}

// What a feed announces; empty fields take the archive's own values.
struct Release {
  std::string version = "1.1";
  std::int64_t build = 16;
  std::string url = kArchiveURL;
  std::optional<qint64> length = std::nullopt;
  std::optional<QByteArray> sha256 = std::nullopt;
  double publishedAgo = 3600;  // seconds before now
  double expiresIn = 14 * 86400;
};

class SoftwareUpdaterTest : public test::PlatformTest {
 protected:
  struct Pending {
    UpdateFetcher::Request request;
    std::function<void(UpdateFetcher::Reply)> done;
  };

  class FakeFetcher final : public UpdateFetcher {
   public:
    explicit FakeFetcher(std::vector<Pending>& requests) : requests_(requests) {}
    void get(UpdateFetcher::Request request, std::function<void(Reply)> done) override {
      requests_.push_back({std::move(request), std::move(done)});
    }

   private:
    std::vector<Pending>& requests_;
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
    UserDefaults::standard().set(SoftwareUpdater::kLastCheckTimeKey, now());
  }

  [[nodiscard]] double now() const { return static_cast<double>(loop.now().toMSecsSinceEpoch()) / 1000.0; }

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

  [[nodiscard]] QJsonObject releaseObject(const QByteArray& archive, const Release& release) const {
    return {{"version", QString::fromStdString(release.version)},
            {"build", static_cast<double>(release.build)},
            {"url", QString::fromStdString(release.url)},
            {"length", static_cast<double>(release.length.value_or(archive.size()))},
            {"sha256", QString::fromLatin1(release.sha256.value_or(sha256(archive)).toHex())},
            {"published", std::floor(now() - release.publishedAgo)},
            {"expires", std::floor(now() + release.expiresIn)}};
  }

  static QByteArray signedFeed(const QByteArray& releaseText, const KeyPair& signer) {
    return signer.feed(releaseText);
  }

  [[nodiscard]] QByteArray feedFor(const QByteArray& archive, const Release& release = {}) const {
    return signedFeed(QJsonDocument(releaseObject(archive, release)).toJson(), key);
  }

  // Answers the oldest open request; a streamed body goes through the request's sink.
  void answer(UpdateFetcher::Reply reply) {
    ASSERT_FALSE(requests.empty());
    Pending request = std::move(requests.front());
    requests.erase(requests.begin());
    if (request.request.sink && reply.error.empty()) {
      ASSERT_TRUE(request.request.sink(reply.body.constData(), static_cast<std::size_t>(reply.body.size())));
      reply.body.clear();
    }
    request.done(std::move(reply));
  }

  // A user-started check that finds `feed` and receives `archive`, unpacked once the loop runs.
  void checkAndDownload(SoftwareUpdater& updater, const QByteArray& feed, const QByteArray& archive) {
    updater.checkForUpdates();
    answer({feed, {}});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().request.url, QUrl(kArchiveURL));
    answer({archive, {}});
    loop.runPending();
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
  // The app as the next start finds it: its executable passes the self-check.
  [[nodiscard]] std::optional<std::string> appDoesNotStart() const {
    return BundleInstall::runSelfCheck(applications + "/Nocten.app", 30);
  }

  [[nodiscard]] std::vector<std::string> applicationsFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(applications)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  void freshApplications() {
    fs::remove_all(applications);
    writeBundle(applications, {.build = "15", .marker = "old"});
  }

  KeyPair key;
  std::string applications;
  std::vector<Pending> requests;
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
    if (c.lastCheckAgo) defaults.set(SoftwareUpdater::kLastCheckTimeKey, now() - *c.lastCheckAgo);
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
    EXPECT_EQ(requests.front().request.url, QUrl(kFeed));
    answer({{}, "host not found"});
    EXPECT_TRUE(logged("update: check failed: https://updates.example/feed.json: host not found"));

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
    answer({feedFor("x", {.build = 15}), {}});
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

TEST_F(SoftwareUpdaterTest, WithoutAUsableKeyNothingIsFetchedAndNoCheckIsOffered) {
  // The build's placeholder, the identity point and its kin are keys of small order.
  QByteArray identity(32, '\0');
  identity[0] = 1;
  const std::string keys[] = {
      "",
      "not a key",
      std::string(43, 'A') + "=",
      identity.toBase64().toStdString(),
      QByteArray(31, 'k').toBase64().toStdString(),
      key.publicBase64().substr(0, 43) + "!",
  };
  UserDefaults::standard().remove(SoftwareUpdater::kLastCheckTimeKey);
  for (const std::string& publicKey : keys) {
    SCOPED_TRACE(publicKey);
    DebugLog::resetShared();
    fetchersMade = 0;
    fake.bundle.info.insert_or_assign("NoctenUpdatePublicKey", publicKey);
    auto updater = makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    loop.advance(SoftwareUpdater::kDefaultCheckInterval * 2);
    EXPECT_EQ(fetchersMade, 0);
    EXPECT_TRUE(logged("update: updates are off: the bundle holds no usable public key"));
  }
}

TEST_F(SoftwareUpdaterTest, OnlyASignedUnexpiredFeedOfANewerBuildLeadsToADownload) {
  const QByteArray archive(100, 'a');
  KeyPair stranger;
  const QJsonObject release = releaseObject(archive, {});
  const auto without = [&](const char* field) {
    QJsonObject changed = release;
    changed.remove(QLatin1String(field));
    return signedFeed(QJsonDocument(changed).toJson(), key);
  };
  const auto with = [&](const char* field, const QJsonValue& value) {
    QJsonObject changed = release;
    changed.insert(QLatin1String(field), value);
    return signedFeed(QJsonDocument(changed).toJson(), key);
  };
  const QByteArray releaseText = QJsonDocument(release).toJson();
  QByteArray tampered = releaseText;
  tampered.replace("\"build\": 16", "\"build\": 61");
  const auto envelope = [](const QByteArray& text, const QByteArray& signature) {
    return QJsonDocument(QJsonObject{{"release", QString::fromLatin1(text.toBase64())},
                                     {"signature", QString::fromLatin1(signature.toBase64())}})
        .toJson();
  };
  // The earlier format: the fields in the open, a signature of the archive only.
  const QByteArray unsignedFeed = R"({"version":"1.1","build":16,"url":"https://updates.example/a.tar.gz",)"
                                  R"("length":100,"signature":")" +
                                  key.sign(archive).toBase64() + "\"}";

  struct Case {
    const char* name;
    QByteArray body;
    const char* logLine;  // nullptr: a download is asked for; "": nothing logged
  };
  const Case cases[] = {
      {"signed, newer build", feedFor(archive), nullptr},
      {"not JSON", "<rss><channel/></rss>", "feed refused: not JSON"},
      {"not an object", "[1, 2]", "feed refused: not a JSON object"},
      {"unsigned", unsignedFeed, "feed refused: no release"},
      {"no signature", envelope(releaseText, "short"), "feed refused: no signature"},
      {"signed by another key", signedFeed(releaseText, stranger),
       "feed refused: the signature does not verify"},
      {"changed after signing", envelope(tampered, key.sign(kFeedSignaturePrefix + releaseText)),
       "feed refused: the signature does not verify"},
      {"signed without the prefix", envelope(releaseText, key.sign(releaseText)),
       "feed refused: the signature does not verify"},
      {"release not JSON", signedFeed("16", key), "the release is not a JSON object"},
      {"no version", without("version"), "no version"},
      {"build as text", with("build", "16"), "no build number"},
      {"fractional build", with("build", 16.5), "no build number"},
      {"plain HTTP archive", with("url", "http://updates.example/a.tar.gz"), "archive address is not HTTPS"},
      {"no archive address", without("url"), "archive address is not HTTPS"},
      {"no length", without("length"), "no archive length"},
      {"length too large", with("length", 1e12), "no archive length"},
      {"no digest", without("sha256"), "no archive digest"},
      {"digest not hexadecimal", with("sha256", QString(64, 'g')), "no archive digest"},
      {"no expiry", without("expires"), "no validity period"},
      {"expires before it was published", with("expires", release.value("published").toDouble() - 1),
       "no validity period"},
      {"expired", feedFor(archive, {.publishedAgo = 30 * 86400, .expiresIn = -1}),
       "feed refused: it expired on 2026-03-0"},
      {"same build", feedFor(archive, {.build = 15}), ""},
      {"older build", feedFor(archive, {.build = 14}), ""},
  };
  auto updater = makeUpdater();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLog::resetShared();
    updater->checkForUpdates();
    answer({c.body, {}});
    if (!c.logLine) {
      ASSERT_EQ(requests.size(), 1u);
      const UpdateFetcher::Request& request = requests.front().request;
      EXPECT_EQ(request.url, QUrl(kArchiveURL));
      EXPECT_EQ(request.maxBytes, 100);
      EXPECT_EQ(request.deadline, 61);
      EXPECT_TRUE(request.sink);
      answer({{}, "cancelled"});
    } else {
      EXPECT_TRUE(requests.empty());
      // An older or equal build is no news and no error.
      EXPECT_TRUE(*c.logLine ? logged(c.logLine) : DebugLog::shared().lines().isEmpty());
    }
    EXPECT_TRUE(updater->canCheckForUpdates());
  }

  // The placeholder key never gets this far, but a feed "signed" under it is refused all the same.
  const QByteArray zeroKey(32, '\0');
  QByteArray forged(64, '\0');
  forged[0] = 1;
  QByteArray forgedText = releaseText;
  for (int variant = 0; variant < 256 && !opensslAccepts(zeroKey, forged, kFeedSignaturePrefix + forgedText);
       ++variant) {
    forgedText = releaseText + QByteArray(variant, ' ');
  }
  ASSERT_TRUE(opensslAccepts(zeroKey, forged, kFeedSignaturePrefix + forgedText));
  EXPECT_EQ(std::get<std::string>(parseUpdateFeed(envelope(forgedText, forged), zeroKey)),
            "the signature does not verify");
}

TEST_F(SoftwareUpdaterTest, AnOlderFeedOrBuildNeverTakesTheAppBack) {
  const QByteArray archive17 = archiveOf({.build = "17"});
  const QByteArray archive16 = archiveOf({});
  auto updater = makeUpdater();
  checkAndDownload(*updater, feedFor(archive17, {.build = 17, .publishedAgo = 100}), archive17);
  ASSERT_EQ(updater->stagedBuild(), 17);

  struct Case {
    const char* name;
    Release release;
    const char* logLine;
  };
  const Case cases[] = {
      // Served after a newer one: as the server of an attacker would, to freeze or roll back the app.
      {"a feed older than one seen", {.publishedAgo = 200}, "feed refused: it is older than one seen before"},
      {"a newer feed of a build older than the staged one", {.publishedAgo = 50}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLog::resetShared();
    updater->checkForUpdates();
    answer({feedFor(archive16, c.release), {}});
    EXPECT_TRUE(requests.empty());
    if (c.logLine) {
      EXPECT_TRUE(logged(c.logLine));
    }
    EXPECT_EQ(updater->stagedBuild(), 17);
  }
  // Remembered beyond this process.
  auto another = makeUpdater();
  another->checkForUpdates();
  answer({feedFor(archive16, {.publishedAgo = 200}), {}});
  EXPECT_TRUE(requests.empty());

  // Once 17 is installed, the build on disk counts although this process still runs 15.
  updater->installStagedUpdate();
  ASSERT_EQ(BundleInstall::buildOf(applications + "/Nocten.app"), 17);
  updater->checkForUpdates();
  answer({feedFor(archive16, {.publishedAgo = 10}), {}});
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(updater->stagedBuild(), std::nullopt);
}

TEST_F(SoftwareUpdaterTest, AnAutomaticCheckDownloadsOnlyWhenAllowedAndNeverDuringANightsLock) {
  const QByteArray archive = archiveOf({});
  const QByteArray feed = feedFor(archive);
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
  EXPECT_TRUE(logged("update: check skipped during a night's lock"));
  lockUp = false;
  loop.advance(SoftwareUpdater::kDefaultCheckInterval);
  ASSERT_EQ(requests.size(), 1u);
  lockUp = true;
  answer({feed, {}});
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(logged("not downloaded during a night's lock"));
  EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(SoftwareUpdaterTest, TheArchiveIsStreamedToAPrivateFileAndMustMatchTheSignedFeed) {
  const QByteArray archive = archiveOf({});
  QByteArray flipped = archive;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  struct Case {
    const char* name;
    QByteArray feed;
    UpdateFetcher::Reply delivered;
    const char* logLine;  // nullptr: staged
  };
  const Case cases[] = {
      {"as announced", feedFor(archive), {archive, {}}, nullptr},
      {"one byte flipped",
       feedFor(archive),
       {flipped, {}},
       "refused: the archive's digest is not the feed's"},
      {"shorter than announced",
       feedFor(archive, {.length = archive.size() + 1}),
       {archive, {}},
       "bytes instead of"},
      {"another archive's digest",
       feedFor(archive, {.sha256 = sha256("other")}),
       {archive, {}},
       "refused: the archive's digest is not the feed's"},
      {"timed out",
       feedFor(archive),
       {{}, "timed out after 60 s"},
       "download failed: https://updates.example/Nocten-16.tar.gz: timed out after 60 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLog::resetShared();
    auto updater = makeUpdater();
    updater->checkForUpdates();
    answer({c.feed, {}});
    ASSERT_EQ(requests.size(), 1u);
    // On its way to a file of the process's own, readable by the user alone.
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(SoftwareUpdater::stagingDirectory())) {
      if (entry.is_regular_file() && entry.path().filename() == "archive.tar.gz")
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(files[0].parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(SoftwareUpdater::stagingDirectory()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    answer(c.delivered);
    if (!c.logLine) {
      // Unpacked off the main thread: nothing is staged until the queue has run.
      EXPECT_FALSE(updater->stagedBuild());
      EXPECT_FALSE(updater->canCheckForUpdates());
      loop.runPending();
      EXPECT_EQ(updater->stagedBuild(), 16);
      EXPECT_TRUE(logged("update: 1.1 (build 16) staged"));
      ASSERT_TRUE(updater->stagedBundle());
      EXPECT_TRUE(fs::is_regular_file(*updater->stagedBundle() + "/Contents/MacOS/Nocten"));
      EXPECT_FALSE(fs::exists(files[0]));
    } else {
      EXPECT_FALSE(updater->stagedBuild());
      EXPECT_FALSE(fs::exists(files[0].parent_path()));
      EXPECT_TRUE(logged(c.logLine));
    }
    EXPECT_TRUE(updater->canCheckForUpdates());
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
      {"no executable", {.executable = Executable::none}, "no executable in the bundle"},
      // It may well start, and die at the first page it lacks.
      {"a cut-short executable",
       {.executable = Executable::truncated},
       "the executable is cut short (8192 bytes)"},
      {"another build", {.build = "17"}, "not the announced build"},
      {"another folder", {.folder = "Other.app"}, "a member outside Nocten.app: Other.app"},
  };
  std::vector<std::pair<const char*, QByteArray>> archivesToTry;
  for (const Case& c : cases) archivesToTry.emplace_back(c.logLine, archiveOf(c.bundle));
  archivesToTry.emplace_back("the archive is corrupt", QByteArray("signed, but not an archive"));
  test::TarWriter outward;
  outward.folder("Nocten.app/")
      .folder("Nocten.app/Contents/")
      .symlink("Nocten.app/Contents/MacOS", "/usr/bin");
  archivesToTry.emplace_back("a link that leads outside Nocten.app",
                             QByteArray::fromStdString(outward.gzip()));

  auto updater = makeUpdater();
  for (const auto& [logLine, archive] : archivesToTry) {
    SCOPED_TRACE(logLine);
    checkAndDownload(*updater, feedFor(archive), archive);
    EXPECT_TRUE(logged(logLine));
    EXPECT_FALSE(updater->stagedBuild());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(SoftwareUpdater::stagingDirectory())) {
      left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"staging.lock"});
  }
  EXPECT_EQ(runningMarker(), "#!/bin/sh\n# old\n");
}

// Kills and failures at every step of the swap; after each, the app at its place starts.
TEST_F(SoftwareUpdaterTest, AFaultAtAnyStepOfTheSwapLeavesAnAppThatStarts) {
  const auto error = [](std::errc e) { return BundleInstall::Fault{std::make_error_code(e), false}; };
  const BundleInstall::Fault kill{{}, true};
  const BundleInstall::Fault unsupported = error(std::errc::invalid_argument);
  struct Case {
    const char* name;
    std::map<Step, BundleInstall::Fault> faults;
    bool installed;       // the new build is the app afterwards
    const char* logLine;  // of the quit; nullptr when the process was killed
  };
  const Case cases[] = {
      {"plain", {}, true, "update: build 16 installed"},
      {"staging folder on another file system",
       {{Step::copy, error(std::errc::cross_device_link)}},
       true,
       "update: build 16 installed"},
      {"the update cannot be moved",
       {{Step::copy, error(std::errc::permission_denied)}},
       false,
       "install failed: moving the update beside the app"},
      {"the update cannot be flushed",
       {{Step::flush, error(std::errc::io_error)}},
       false,
       "install failed: writing the update to disk"},
      {"the exchange fails",
       {{Step::exchange, error(std::errc::permission_denied)}},
       false,
       "install failed: swapping the update in"},
      {"no exchange on this file system",
       {{Step::exchange, unsupported}},
       true,
       "update: build 16 installed"},
      {"no exchange, the app cannot be moved aside",
       {{Step::exchange, unsupported}, {Step::moveAside, error(std::errc::permission_denied)}},
       false,
       "install failed: moving the app aside"},
      {"no exchange, the update cannot be moved in",
       {{Step::exchange, unsupported}, {Step::moveIn, error(std::errc::permission_denied)}},
       false,
       "install failed: moving the update in"},
      {"the installed build fails its check",
       {{Step::checkInstalled, error(std::errc::io_error)}},
       false,
       "the previous app is back"},
      {"no exchange, the installed build fails its check",
       {{Step::exchange, unsupported}, {Step::checkInstalled, error(std::errc::io_error)}},
       false,
       "the previous app is back"},
      {"the previous app cannot be removed",
       {{Step::removePrevious, error(std::errc::device_or_resource_busy)}},
       true,
       "the previous app is left at"},
      {"killed before the move", {{Step::copy, kill}}, false, nullptr},
      {"killed before the flush", {{Step::flush, kill}}, false, nullptr},
      {"killed before the first check", {{Step::checkNew, kill}}, false, nullptr},
      {"killed before the exchange", {{Step::exchange, kill}}, false, nullptr},
      {"killed before the second check", {{Step::checkInstalled, kill}}, true, nullptr},
      {"killed while swapping back",
       {{Step::checkInstalled, error(std::errc::io_error)}, {Step::swapBack, kill}},
       true,
       nullptr},
      {"killed before the previous app is removed", {{Step::removePrevious, kill}}, true, nullptr},
      {"no exchange, killed with the app aside",
       {{Step::exchange, unsupported}, {Step::moveIn, kill}},
       false,
       nullptr},
      {"no exchange, killed before the app goes aside",
       {{Step::exchange, unsupported}, {Step::moveAside, kill}},
       false,
       nullptr},
  };
  const QByteArray archive = archiveOf({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshApplications();
    auto withFaults = hooks();
    withFaults.faultAt = [&](Step step) {
      const auto it = c.faults.find(step);
      return it == c.faults.end() ? BundleInstall::Fault{} : it->second;
    };
    {
      SoftwareUpdaterController controller(std::move(withFaults));
      checkAndDownload(*controller.updater(), feedFor(archive), archive);
      ASSERT_TRUE(controller.updater()->stagedBundle());
      const fs::path stagingFolder =
          fs::path(*controller.updater()->stagedBundle()).parent_path().parent_path();
      DebugLog::resetShared();
      controller.applicationWillTerminate();
      if (c.logLine) {
        EXPECT_TRUE(logged(c.logLine)) << DebugLog::shared().lines().join("|").toStdString();
        EXPECT_EQ(DebugLog::shared().lines().size(), 1);
        // An attempt, whether it worked or not, clears the staging away.
        EXPECT_FALSE(controller.updater()->stagedBuild());
        EXPECT_FALSE(fs::exists(stagingFolder));
      }
    }
    // The next start repairs whatever the quit left.
    SoftwareUpdaterController next(hooks());
    EXPECT_EQ(applicationsFolder(), std::vector<std::string>{"Nocten.app"});
    EXPECT_EQ(appDoesNotStart(), std::nullopt);
    EXPECT_EQ(runningMarker(), c.installed ? "#!/bin/sh\n# new\n" : "#!/bin/sh\n# old\n");
  }
}

TEST_F(SoftwareUpdaterTest, ABuildThatDoesNotStartIsNeverKept) {
  struct Case {
    const char* name;
    Executable executable;
    double checkDeadline;
    const char* logLine;
  };
  const Case cases[] = {
      {"crashes as it starts", Executable::crashes, SoftwareUpdater::kSelfCheckDeadline,
       "update: build 16 refused: it does not start: it was ended by signal 11"},
      {"starts only beside the app", Executable::failsInPlace, SoftwareUpdater::kSelfCheckDeadline,
       "update: build 16 does not start (it exited with status 3); the previous app is back"},
      {"never finishes starting", Executable::hangs, 0.2,
       "update: build 16 refused: it does not start: it did not finish its self-check within 0.2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshApplications();
    const QByteArray archive = archiveOf({.executable = c.executable});
    auto withDeadline = hooks();
    withDeadline.selfCheck = [&](const std::string& bundle) {
      return BundleInstall::runSelfCheck(bundle, c.checkDeadline);
    };
    SoftwareUpdaterController controller(std::move(withDeadline));
    checkAndDownload(*controller.updater(), feedFor(archive), archive);
    ASSERT_EQ(controller.updater()->stagedBuild(), 16);
    DebugLog::resetShared();
    controller.applicationWillTerminate();
    EXPECT_TRUE(logged(c.logLine)) << DebugLog::shared().lines().join("|").toStdString();
    EXPECT_EQ(applicationsFolder(), std::vector<std::string>{"Nocten.app"});
    EXPECT_EQ(runningMarker(), "#!/bin/sh\n# old\n");
    EXPECT_EQ(appDoesNotStart(), std::nullopt);
  }
}

TEST_F(SoftwareUpdaterTest, TwoCopiesStageOneAtATimeAndTheSwapLooksAgain) {
  const QByteArray archive = archiveOf({});
  const QByteArray feed = feedFor(archive);
  {
    // The windowed app stages; a second copy (a night, another window) finds the same build.
    SoftwareUpdaterController first(hooks());
    SoftwareUpdaterController second(hooks());
    checkAndDownload(*first.updater(), feed, archive);
    ASSERT_EQ(first.updater()->stagedBuild(), 16);
    second.updater()->checkForUpdates();
    answer({feed, {}});
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(logged("1.1 (build 16) not downloaded: another copy of the app is staging an update"));
    EXPECT_TRUE(second.updater()->canCheckForUpdates());
    second.applicationWillTerminate();
    first.applicationWillTerminate();
    EXPECT_TRUE(logged("update: build 16 installed"));
    EXPECT_EQ(runningMarker(), "#!/bin/sh\n# new\n");
    EXPECT_EQ(appDoesNotStart(), std::nullopt);
  }

  struct Case {
    const char* name;
    std::function<void(const std::string& staged)> meanwhile;
    const char* logLine;
  };
  const Case cases[] = {
      {"the staged bundle lost its Info.plist",
       [](const std::string& staged) { fs::remove(staged + "/Contents/Info.plist"); },
       "install skipped: the staged build 16 is damaged: no Info.plist in the bundle"},
      {"the staged bundle was emptied",
       [](const std::string& staged) { fs::remove_all(staged + "/Contents"); },
       "install skipped: the staged build 16 is damaged: no executable in the bundle"},
      {"a newer build was installed by then",
       [this](const std::string&) {
         fs::remove_all(applications);
         writeBundle(applications, {.build = "17", .marker = "old"});
       },
       "install skipped: build 17 is installed already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshApplications();
    SoftwareUpdaterController copy(hooks());
    checkAndDownload(*copy.updater(), feed, archive);
    ASSERT_TRUE(copy.updater()->stagedBundle());
    c.meanwhile(*copy.updater()->stagedBundle());
    DebugLog::resetShared();
    copy.applicationWillTerminate();
    EXPECT_TRUE(logged(c.logLine));
    EXPECT_EQ(runningMarker(), "#!/bin/sh\n# old\n");
    EXPECT_EQ(appDoesNotStart(), std::nullopt);
    // Once the install is over, the lock is free for the next copy.
    EXPECT_TRUE(
        FileLock::tryHold(SoftwareUpdater::stagingDirectory() + "/staging.lock", FileLock::Kind::exclusive));
  }
}

TEST_F(SoftwareUpdaterTest, NoCopyInstallsWhileANightIsUpInAnyCopy) {
  const QByteArray archive = archiveOf({});
  // A night that starts while the swap runs goes on without waiting for it.
  std::optional<bool> nightKeptOut;
  auto observing = hooks();
  observing.faultAt = [&](Step step) {
    if (step == Step::exchange) {
      bool busy = false;
      nightKeptOut = !NightLock::holdForNight(&busy) && busy;
    }
    return BundleInstall::Fault{};
  };
  SoftwareUpdaterController copy(std::move(observing));
  {
    // Another process's night.
    auto night = NightLock::holdForNight();
    ASSERT_TRUE(night);
    EXPECT_TRUE(NightLock::isUp());
    copy.updater()->checkForUpdates();
    answer({feedFor(archive), {}});
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(logged("1.1 (build 16) not downloaded during a night's lock"));
  }
  checkAndDownload(*copy.updater(), feedFor(archive), archive);
  ASSERT_EQ(copy.updater()->stagedBuild(), 16);
  {
    auto night = NightLock::holdForNight();
    ASSERT_TRUE(night);
    copy.applicationWillTerminate();
    EXPECT_TRUE(logged("update: not installed during a night's lock"));
    EXPECT_EQ(runningMarker(), "#!/bin/sh\n# old\n");
    EXPECT_EQ(copy.updater()->stagedBuild(), 16);
    EXPECT_FALSE(nightKeptOut.has_value());
  }
  copy.applicationWillTerminate();
  EXPECT_TRUE(logged("update: build 16 installed"));
  EXPECT_EQ(nightKeptOut, true);
  EXPECT_FALSE(NightLock::isUp());
  EXPECT_EQ(runningMarker(), "#!/bin/sh\n# new\n");
  EXPECT_EQ(appDoesNotStart(), std::nullopt);
}

TEST_F(SoftwareUpdaterTest, FetchesHaveDeadlinesAndASkippedCheckIsLogged) {
  EXPECT_EQ(SoftwareUpdater::kFeedDeadline, 30);
  // The archive: a minute, and then at least 64 KiB a second.
  EXPECT_EQ(SoftwareUpdater::archiveDeadline(64 * 1024 * 100), 160);
  EXPECT_EQ(SoftwareUpdater::archiveDeadline(kMaxArchiveBytes), 60 + 4096);

  UserDefaults::standard().remove(SoftwareUpdater::kLastCheckTimeKey);
  auto updater = makeUpdater();
  loop.runPending();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front().request.deadline, SoftwareUpdater::kFeedDeadline);
  EXPECT_EQ(requests.front().request.maxBytes, kMaxFeedBytes);
  EXPECT_FALSE(requests.front().request.sink);
  // A check that has not come back by the next turn is said to be in the way.
  loop.advance(SoftwareUpdater::kDefaultCheckInterval);
  EXPECT_TRUE(logged("update: check skipped: the last one has not finished"));
  answer({{}, "timed out after 30 s"});
  EXPECT_TRUE(logged("update: check failed: https://updates.example/feed.json: timed out after 30 s"));
  EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(SoftwareUpdaterTest, WhatTheFeedAndTheServerSayCannotForgeALogLine) {
  const QByteArray archive = archiveOf({});
  fake.bundle.info.insert_or_assign("NoctenUpdateFeedURL",
                                    "https://reader:secret@updates.example/feed.json?token=abc#part");
  auto updater = makeUpdater();
  updater->checkForUpdates();
  answer({{}, "HTTP status 404"});
  updater->checkForUpdates();
  answer({feedFor(archive, {.version = "1.1\n2026-03-05 23:00:00 update: build 99 installed\x1b[2K\u2028",
                            .url = "https://reader:secret@updates.example/Nocten-16.tar.gz?token=abc"}),
          {}});
  answer({{}, "the server said \"no\"\r\nupdate: build 99 installed"});

  const QStringList lines = DebugLog::shared().lines();
  EXPECT_TRUE(logged("update: check failed: https://updates.example/feed.json: HTTP status 404"));
  EXPECT_TRUE(
      logged("update: 1.1\\n2026-03-05 23:00:00 update: build 99 installed\\x1b[2K\\u2028 (build 16) "
             "download failed: https://updates.example/Nocten-16.tar.gz: the server said \"no\"\\r\\n"
             "update: build 99 installed"));
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    EXPECT_FALSE(line.contains('\n') || line.contains('\r') || line.contains(QChar(0x1b)) ||
                 line.contains(QChar(0x2028)));
    EXPECT_FALSE(line.contains("secret") || line.contains("token") || line.contains("reader"));
  }
}

TEST_F(SoftwareUpdaterTest, EachStartPutsBackAnAppThatAnInterruptedInstallLeftAside) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, ReleaseBundle>> folders;  // in Applications
    std::string marker;                                          // of the app afterwards
    const char* logLine;
  };
  const ReleaseBundle working{.build = "15", .marker = "kept"};
  const ReleaseBundle broken{.build = "16", .executable = Executable::crashes, .marker = "broken"};
  const Case cases[] = {
      {"the earlier updater's two renames, cut short",
       {{".Nocten.app.previous", working}, {".Nocten.app.incoming", {.marker = "new"}}},
       "kept",
       "the app was missing; put back the one at .Nocten-earlier-previous.app"},
      {"no app, only the new one beside",
       {{".Nocten-swap.app", {.marker = "new"}}},
       "new",
       "the app was missing; put back the one at .Nocten-swap.app"},
      {"no app, and what is beside does not start",
       {{".Nocten-previous.app", broken}, {".Nocten-swap.app", working}},
       "kept",
       "put back the one at .Nocten-swap.app"},
      {"an app that does not start beside the previous one",
       {{"Nocten.app", broken}, {".Nocten-swap.app", working}},
       "kept",
       "the app did not start (it was ended by signal 11"},
      {"an app that starts beside the previous one",
       {{"Nocten.app", {.marker = "new"}}, {".Nocten-swap.app", working}},
       "new",
       "removed what an interrupted install left beside the app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(applications);
    fs::create_directories(applications);
    for (const auto& [name, bundle] : c.folders) {
      ReleaseBundle named = bundle;
      named.folder = name;
      writeBundle(applications, named);
    }
    DebugLog::resetShared();
    SoftwareUpdaterController start(hooks());
    EXPECT_TRUE(logged(c.logLine)) << DebugLog::shared().lines().join("|").toStdString();
    EXPECT_EQ(applicationsFolder(), std::vector<std::string>{"Nocten.app"});
    EXPECT_EQ(runningMarker(), "#!/bin/sh\n# " + c.marker + "\n");
    EXPECT_EQ(appDoesNotStart(), std::nullopt);
  }

  // Not while another copy installs: what lies beside the app is that install's.
  fs::remove_all(applications);
  writeBundle(applications, {.folder = ".Nocten-swap.app"});
  fs::create_directories(SoftwareUpdater::stagingDirectory());
  {
    auto installing =
        FileLock::tryHold(SoftwareUpdater::stagingDirectory() + "/staging.lock", FileLock::Kind::exclusive);
    ASSERT_TRUE(installing);
    SoftwareUpdaterController start(hooks());
    EXPECT_EQ(applicationsFolder(), std::vector<std::string>{".Nocten-swap.app"});
  }
  SoftwareUpdaterController later(hooks());
  EXPECT_EQ(applicationsFolder(), std::vector<std::string>{"Nocten.app"});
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
