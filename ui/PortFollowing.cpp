// Following the ports the system announces: the watcher's word, the settling of a burst, and the
// link controller's following of it.
#include "ui/PortFollowing.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>

#include "ui/HandlerErrors.h"

TPortFollowing::TPortFollowing(TLinkController& link, TShowPorts showPorts, QObject* parent)
    : QObject(parent), Link(link), ShowPorts(std::move(showPorts)) {
  setObjectName(QStringLiteral("PortFollowing"));
  PortChangeTimer = new QTimer(this);
  PortChangeTimer->setObjectName(QStringLiteral("PortChangeTimer"));
  PortChangeTimer->setSingleShot(true);
  PortChangeTimer->setInterval(SettleTime);
  connect(PortChangeTimer, &QTimer::timeout, this, &TPortFollowing::PortChangeTimerTimer);
}

void TPortFollowing::WatchPorts(TPortWatcher& watcher) {
  if (watcher.Descriptor() >= 0) {
    delete PortWatch;
    PortWatch = new QSocketNotifier(static_cast<qintptr>(watcher.Descriptor()), QSocketNotifier::Read, this);
    connect(PortWatch, &QSocketNotifier::activated, this, &TPortFollowing::PortWatchActivated);
  } else if (!watcher.CallOnChanges([this] { PortWatchActivated(); })) {
    return;
  }
  PortWatcher = &watcher;
  Link.FollowAnnouncedPorts();
}

void TPortFollowing::PortWatchActivated() {
  RunHandler([this] { FollowPortChanges(PortWatcher->TakeChanges()); });
}

void TPortFollowing::FollowPortChanges(const std::vector<TPortChange>& changes) {
  if (changes.empty()) return;
  PendingPortChanges.insert(PendingPortChanges.end(), changes.begin(), changes.end());
  // A burst of changes (an adapter with several ports, a hub) is taken in at once.
  if (!PortChangeTimer->isActive()) PortChangeTimer->start();
}

void TPortFollowing::PortChangeTimerTimer() {
  RunHandler([this] { ShowPorts(Link.FollowPorts(std::exchange(PendingPortChanges, {}))); });
}
