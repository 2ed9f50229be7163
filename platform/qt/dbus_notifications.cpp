/*
 * Posts notices to the desktop's notification service over the session bus. The constructor
 * decides once whether notices can go out, and Post does nothing if they cannot. Otherwise Post
 * sends one Notify call without waiting, and a watcher stores the id from the answer where the
 * next Post of the same kind looks it up.
 */
#include "platform/qt/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>

namespace mg {

namespace {
const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
}  // namespace

DbusNotifications::DbusNotifications() {
  // Without an address in the environment the bus library may try to start
  // a bus of its own; a program without a desktop session wants none.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return;
  // Asked once: a service that registers later does not turn notices on for this object.
  available_ = bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
}

void DbusNotifications::Post(NoticeKind kind, std::string_view title, std::string_view body) {
  if (!available_) return;
  const bool replaces = kind != NoticeKind::kOther;
  const auto last = lastIds_->find(kind);
  // Zero asks for a new bubble. The first kMains notice sends 0; once its answer has brought id 7,
  // the next one sends 7.
  const uint replacesId = replaces && last != lastIds_->end() ? last->second : 0;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
      QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2)));  // critical
  call << QStringLiteral("mainsguard") << replacesId << QStringLiteral("battery-caution")
       << QString::fromUtf8(title.data(), static_cast<int>(title.size()))
       << QString::fromUtf8(body.data(), static_cast<int>(body.size())) << QStringList() << hints
       << static_cast<int>(-1);
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
  if (!replaces) return;
  // The watcher has no parent, so its handler frees it, with deleteLater because its own signal is
  // still being delivered.
  auto* watcher = new QDBusPendingCallWatcher(pending);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [ids = lastIds_, kind](QDBusPendingCallWatcher* w) {
                     const QDBusPendingReply<uint> reply = *w;
                     // An error answer leaves the previously stored id as it was.
                     if (reply.isValid()) (*ids)[kind] = reply.value();
                     w->deleteLater();
                   });
}

}  // namespace mg
