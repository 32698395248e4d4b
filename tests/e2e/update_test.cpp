#include <elf.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/DebugLog.h"
#include "core/UserDefaults.h"
#include "platform/PropertyList.h"
#include "tests/e2e/support/E2E.h"
#include "tests/support/Fixture.h"
#include "tests/support/SigningKey.h"
#include "update/BundleInstall.h"
#include "update/SoftwareUpdater.h"

namespace nocten::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFeedURL = "https://updates.example/feed.json";
constexpr const char* kArchiveURL = "https://updates.example/Nocten-16.tar.gz";

// Answers with what the server would send; the network itself is the fetcher's own test.
class CannedFetcher final : public UpdateFetcher {
 public:
  explicit CannedFetcher(std::map<QString, QByteArray> bodies) : bodies_(std::move(bodies)) {}
  void get(Request request, std::function<void(Reply)> done) override {
    QByteArray body = bodies_[request.url.toString()];
    if (request.sink) {
      if (!request.sink(body.constData(), static_cast<std::size_t>(body.size()))) return;
      body.clear();
    }
    RunLoop::main().post([done = std::move(done), body] { done({body, {}}); });
  }

 private:
  std::map<QString, QByteArray> bodies_;
};

// A whole executable that dies as it starts, once its libraries are loaded: an undefined instruction
// where it begins.
void crashAtEntry(const std::string& executable) {
  std::fstream file(executable, std::ios::in | std::ios::out | std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof program));
    file.read(reinterpret_cast<char*>(&program), sizeof program);
    if (program.p_type != PT_LOAD || header.e_entry < program.p_vaddr ||
        header.e_entry >= program.p_vaddr + program.p_filesz) {
      continue;
    }
    file.seekp(static_cast<std::streamoff>(header.e_entry - program.p_vaddr + program.p_offset));
    file.write("\x0f\x0b", 2);  // ud2
    return;
  }
  ADD_FAILURE() << "no entry point in " << executable;
}

// The built bundle, installed in a fresh home as build 15, updated to itself as build 16.
class UpdateE2E : public test::PlatformTest {
 protected:
  UpdateE2E() {
    UserDefaults::standard().set("debugLoggingEnabled", true);
    DebugLog::resetShared();
  }

  // The release archive: the built bundle as build 16, changed by `damage` first.
  QByteArray release(const std::function<void(const std::string& bundle)>& damage) {
    const std::string folder = home() + "/release";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(NOCTEN_BUNDLE_DIR, folder + "/Nocten.app", fs::copy_options::recursive);
    setBuild(folder + "/Nocten.app", "16");
    if (damage) damage(folder + "/Nocten.app");
    const QString archive = QString::fromStdString(folder + ".tar.gz");
    EXPECT_EQ(
        QProcess::execute("/bin/tar", {"-czf", archive, "-C", QString::fromStdString(folder), "Nocten.app"}),
        0);
    return QByteArray::fromStdString(readFile(archive.toStdString()));
  }

  static void setBuild(const std::string& bundle, const std::string& build) {
    const std::string path = bundle + "/Contents/Info.plist";
    auto info = PropertyList::parse(readFile(path));
    ASSERT_TRUE(info && info->is<Value::Dictionary>());
    Value::Dictionary keys = *info->get<Value::Dictionary>();
    keys.insert_or_assign("CFBundleVersion", build);
    std::ofstream(path, std::ios::trunc) << *PropertyList::toXml(Value(keys));
  }

  [[nodiscard]] QByteArray feedFor(const QByteArray& archive) const {
    const double now = static_cast<double>(loop.now().toSecsSinceEpoch());
    const QJsonObject release{
        {"version", "1.1"},
        {"build", 16},
        {"url", kArchiveURL},
        {"length", static_cast<double>(archive.size())},
        {"sha256",
         QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex())},
        {"published", now - 60},
        {"expires", now + 86400}};
    return key.feed(QJsonDocument(release).toJson());
  }

  // The process runs the sandbox's bundle, with the feed and the key of the test.
  void runFrom(const Sandbox& box, const std::string& infoPlist) {
    const auto info = PropertyList::parse(readFile(infoPlist));
    ASSERT_TRUE(info && info->is<Value::Dictionary>());
    fake.bundle.path = box.bundle();
    fake.bundle.info = *info->get<Value::Dictionary>();
    fake.bundle.info.insert_or_assign("NoctenUpdateFeedURL", kFeedURL);
    fake.bundle.info.insert_or_assign("NoctenUpdatePublicKey", key.publicBase64());
  }

  static std::vector<std::string> applicationsOf(const Sandbox& box) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.home() + "/Applications")) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The app the user has now starts and does its work.
  static void expectTheAppStarts(const Sandbox& box) {
    const Result r = box.run({"--check-ax"}, box.environment());
    ASSERT_TRUE(r.finished) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "AX: not trusted\n");
  }

  [[nodiscard]] bool logged(const std::string& text) const {
    for (const QString& line : DebugLog::shared().lines()) {
      if (line.contains(QString::fromStdString(text))) return true;
    }
    return false;
  }

  test::SigningKey key;
};

TEST_F(UpdateE2E, TheInstalledAppStartsWhetherTheNewBuildWorksOrNot) {
  struct Case {
    const char* name;
    std::function<void(const std::string& bundle)> damage;
    bool staged;
    std::int64_t installedBuild;
    const char* logLine;
  };
  const Case cases[] = {
      {"a whole build", {}, true, 16, "update: build 16 installed"},
      // Cut at 1 MiB it still passes a start: the check of its extents refuses it.
      {"its executable cut short",
       [](const std::string& bundle) { fs::resize_file(bundle + "/Contents/MacOS/Nocten", 1024 * 1024); },
       false, 15, "update: 1.1 (build 16) refused: the executable is cut short (1048576 bytes)"},
      {"its executable dies as it starts",
       [](const std::string& bundle) { crashAtEntry(bundle + "/Contents/MacOS/Nocten"); }, true, 15,
       "update: build 16 refused: it does not start: it was ended by signal 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    runFrom(box, box.bundle() + "/Contents/Info.plist");
    ASSERT_EQ(BundleInstall::buildOf(box.bundle()), 15);

    const QByteArray archive = release(c.damage);
    SoftwareUpdater::Hooks hooks;
    hooks.makeFetcher = [&] {
      return std::make_unique<CannedFetcher>(
          std::map<QString, QByteArray>{{kFeedURL, feedFor(archive)}, {kArchiveURL, archive}});
    };
    DebugLog::resetShared();
    {
      SoftwareUpdaterController controller(std::move(hooks));
      controller.updater()->checkForUpdates();
      loop.runPending();
      EXPECT_EQ(controller.updater()->stagedBuild().has_value(), c.staged)
          << DebugLog::shared().lines().join("|").toStdString();
      controller.applicationWillTerminate();
    }
    EXPECT_TRUE(logged(c.logLine)) << DebugLog::shared().lines().join("|").toStdString();
    EXPECT_EQ(BundleInstall::buildOf(box.bundle()), c.installedBuild);
    EXPECT_EQ(applicationsOf(box), std::vector<std::string>{"Nocten.app"});
    expectTheAppStarts(box);
  }
}

// As the earlier updater left it when killed between its two renames: the app aside, the update
// unpacked only in part.
TEST_F(UpdateE2E, AStartPutsBackTheAppThatAnInterruptedInstallLeftAside) {
  Sandbox box;
  const std::string aside = box.home() + "/Applications/.Nocten.app.previous";
  fs::rename(box.bundle(), aside);
  fs::create_directories(box.home() + "/Applications/.Nocten.app.incoming/Contents/Frameworks");
  runFrom(box, aside + "/Contents/Info.plist");
  SoftwareUpdaterController start;
  EXPECT_TRUE(logged("update: the app was missing; put back the one at .Nocten-earlier-previous.app"))
      << DebugLog::shared().lines().join("|").toStdString();
  EXPECT_EQ(applicationsOf(box), std::vector<std::string>{"Nocten.app"});
  expectTheAppStarts(box);
}

}  // namespace
}  // namespace nocten::e2e
