#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "platform/linux/LinuxServices.h"
#include "tests/support/Wait.h"

namespace nocten::test {
namespace {

// A message bus of the test's own stands for the system bus, with the test as logind.
TEST(LinuxWorkspace, SleepAndWakeFollowLogind) {
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is missing";
  QByteArray address;
  while (!address.contains('\n') && daemon.waitForReadyRead(5000)) address += daemon.readAllStandardOutput();
  address = address.trimmed();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

  QDBusConnection logind = QDBusConnection::connectToBus(QString::fromUtf8(address), "logind");
  ASSERT_TRUE(logind.isConnected());
  ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
  {
    auto workspace = linux_platform::makeWorkspace();
    int slept = 0;
    int woke = 0;
    const int sleepId = workspace->addWillSleepObserver([&] { ++slept; });
    workspace->addDidWakeObserver([&] { ++woke; });
    // A call on the same connection: the bus has its subscription once the answer is back.
    ASSERT_TRUE(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"));

    auto announce = [&](bool start) {
      QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "PrepareForSleep");
      signal << start;
      ASSERT_TRUE(logind.send(signal));
    };

    announce(true);
    EXPECT_TRUE(waitUntil([&] { return slept == 1; }));
    EXPECT_EQ(woke, 0);
    announce(false);
    EXPECT_TRUE(waitUntil([&] { return woke == 1; }));
    EXPECT_EQ(slept, 1);

    workspace->removeObserver(sleepId);
    announce(true);
    announce(false);
    EXPECT_TRUE(waitUntil([&] { return woke == 2; }));
    EXPECT_EQ(slept, 1);
  }
  logind = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus("logind");
  daemon.terminate();
  daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace nocten::test
