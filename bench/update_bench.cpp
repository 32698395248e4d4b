// What the updater costs when a server makes it swell: the memory of a 256 MiB archive that arrives
// over HTTPS from a local server and is refused for its digest, and the time and disk that an archive
// made to inflate past the unpacking cap takes before it is refused. Prints one line per figure.

#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DebugLog.h"
#include "core/QtRunLoop.h"
#include "core/UserDefaults.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TarWriter.h"
#include "tests/support/TlsTestServer.h"
#include "update/SoftwareUpdater.h"
#include "update/Unpacker.h"

using namespace nocten;

namespace {

// kB from /proc/self/status: "VmRSS" now, "VmHWM" the peak.
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  }
  return -1;
}

// Forgets the peak so far, so that the next VmHWM is the download's own.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool logged(const char* text) {
  for (const QString& line : DebugLog::shared().lines()) {
    if (line.contains(QLatin1String(text))) return true;
  }
  return false;
}

void refusedDownload(const std::string& home) {
  test::FakePlatform fake;
  Platform::install(&fake.context);
  test::TestAuthority authority;
  test::TestServer server(authority.serverCertificatePem(), authority.serverKeyPem());
  test::SigningKey key;
  const qint64 length = kMaxArchiveBytes;
  const QJsonObject release{{"version", "1.1"},
                            {"build", 16},
                            {"url", server.origin() + "/archive"},
                            {"length", static_cast<double>(length)},
                            {"sha256", QString(64, '0')},
                            {"published", 1},
                            {"expires", 4102444800.0}};
  server.answers = {{"/feed.json", {"HTTP/1.1 200 OK", key.feed(QJsonDocument(release).toJson())}},
                    {"/archive", {"HTTP/1.1 200 OK", {}, false, false, false, length}}};
  fake.bundle.path = home + "/Applications/Nocten.app";
  fake.bundle.info = {{"CFBundleIdentifier", "one.tavirel.nocten.mac"},
                      {"CFBundleVersion", "15"},
                      {"NoctenUpdateFeedURL", (server.origin() + "/feed.json").toStdString()},
                      {"NoctenUpdatePublicKey", key.publicBase64()}};
  UserDefaults::standard().set("debugLoggingEnabled", true);
  DebugLog::resetShared();

  SoftwareUpdater::Hooks hooks;
  const QByteArray roots = authority.rootPem();
  hooks.makeFetcher = [roots] { return makeNetworkFetcher(roots); };
  SoftwareUpdater updater(std::move(hooks));
  const long before = statusKb("VmRSS");
  resetPeak();
  QElapsedTimer timer;
  timer.start();
  updater.checkForUpdates();
  while (!logged("refused") && !logged("failed") && timer.elapsed() < 600000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  std::printf("256 MiB archive refused for its digest: %s\n",
              logged("the archive's digest is not the feed's") ? "yes" : "NO");
  std::printf("  served %lld bytes in %.1f s\n", static_cast<long long>(server.bodyBytesSent),
              static_cast<double>(timer.elapsed()) / 1000);
  std::printf("  resident memory before %ld kB, peak during the download %ld kB, after the refusal %ld kB\n",
              before, statusKb("VmHWM"), statusKb("VmRSS"));
  Platform::install(nullptr);
}

// Three members of 100 MiB of zeros: about 300 KiB of gzip.
void inflatingArchive(const std::string& home) {
  const std::string path = home + "/bomb.tar.gz";
  gzFile out = gzopen(path.c_str(), "wb9");
  test::TarWriter headers;
  headers.folder("Nocten.app/");
  std::string head = headers.tar().substr(0, 512);
  gzwrite(out, head.data(), static_cast<unsigned>(head.size()));
  const std::string zeros(1 << 20, '\0');
  for (int member = 0; member < 3; ++member) {
    test::TarWriter one;
    one.member('0', "Nocten.app/f" + std::to_string(member), {});
    std::string header = one.tar().substr(0, 512);
    std::snprintf(header.data() + 124, 12, "%011lo", 100ul << 20);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    gzwrite(out, header.data(), 512);
    for (int mib = 0; mib < 100; ++mib) gzwrite(out, zeros.data(), static_cast<unsigned>(zeros.size()));
  }
  gzwrite(out, std::string(1024, '\0').data(), 1024);
  gzclose(out);

  const std::string folder = home + "/unpacked";
  std::filesystem::create_directory(folder);
  QElapsedTimer timer;
  timer.start();
  const auto refusal = unpackArchive(path, folder, "Nocten.app");
  const double seconds = static_cast<double>(timer.elapsed()) / 1000;
  std::uintmax_t written = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) written += entry.file_size();
  }
  std::printf("an archive of %ju bytes that inflates to 300 MiB: %s after %.2f s, %ju bytes written\n",
              std::filesystem::file_size(path), refusal ? refusal->c_str() : "NOT refused", seconds, written);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  static QtRunLoop loop;
  RunLoop::install(&loop);
  refusedDownload(home.path().toStdString());
  inflatingArchive(home.path().toStdString());
  RunLoop::install(nullptr);
  return 0;
}
