// Desktop notices on a private session bus with a stand-in notification
// service: each kind's notice replaces that kind's last bubble (replaces_id
// is the id the service gave it), other kinds and kOther never do. Needs
// dbus-daemon; skipped without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/qt/dbus_notifications.h"

namespace mg {
namespace {

// Answers Notify with ids 100, 101, ... and keeps the replaces_id asked.
class FakeNotificationService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify")) return false;
    replaces.push_back(message.arguments().value(1).toUInt());
    bodies.push_back(message.arguments().value(4).toString());
    connection.send(
        message.createReply(QVariant::fromValue(static_cast<uint>(100 + bodies.size() - 1))));
    return true;
  }
  std::vector<uint> replaces;
  std::vector<QString> bodies;
};

// Lets the bus traffic run until pred holds (a second at most).
bool RunUntil(const std::function<bool()>& pred) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return pred();
}

TEST(DbusNotificationsTest, EachKindReplacesItsOwnLastBubble) {
  if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
  QProcess daemon;
  daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForReadyRead(5000));
  const QByteArray address = daemon.readLine().trimmed();
  ASSERT_FALSE(address.isEmpty());
  setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
  {
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-service");
    ASSERT_TRUE(service.isConnected());
    FakeNotificationService fake;
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DbusNotifications notices;
    ASSERT_TRUE(notices.Available()) << "the session bus was taken before this test";
    const struct {
      NoticeKind kind;
      const char* body;
      uint replaces;
    } posts[] = {
        {NoticeKind::kMains, "mains failed", 0},          // id 100
        {NoticeKind::kMains, "mains still failed", 100},  // id 101
        {NoticeKind::kCritical, "critical", 0},           // id 102
        {NoticeKind::kMains, "mains back", 101},          // id 103
        {NoticeKind::kCritical, "called off", 102},       // id 104
        {NoticeKind::kOther, "other", 0},
        {NoticeKind::kOther, "other again", 0},
    };
    std::size_t n = 0;
    for (const auto& p : posts) {
      notices.Post(p.kind, "UPS message", p.body);
      ++n;
      ASSERT_TRUE(RunUntil([&] { return fake.bodies.size() == n; })) << p.body;
      // A call that waits for its answer on the same connection: the
      // service's answer to the notice, sent before, has arrived with it.
      QDBusConnection::sessionBus().interface()->isServiceRegistered(
          QStringLiteral("org.freedesktop.Notifications"));
      QCoreApplication::processEvents();
      EXPECT_EQ(fake.replaces.back(), p.replaces) << p.body;
    }
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  QDBusConnection::disconnectFromBus("fake-service");
  daemon.terminate();
  daemon.waitForFinished(3000);
}

}  // namespace
}  // namespace mg
