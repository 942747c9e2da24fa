// The link controller following the system's announcements, on a scripted platform: a port lost to
// an unplug is opened again where its adapter follower finds it, tried again while it is busy, and
// the status tells which port. What is probed and listed, and how an adapter is known again, is
// tested on the follower itself (tst_adapterfollower).
#include <QtTest>

#include "fakes/AnnouncedPorts.h"
#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/LinkController.h"

namespace {

QStringList NamesOf(const std::vector<TFoundPort>& ports) {
  QStringList names;
  for (const TFoundPort& port : ports) names << QString::fromStdString(port.Name);
  return names;
}

// A controller whose list holds the fake's ports, found by the user's refresh.
struct TFollowing {
  TFakeSerialPlatform Platform;
  TRecordingOutputs Outputs;
  TLinkController Link{Platform, Outputs};

  explicit TFollowing(std::vector<TPortName> ports) {
    for (const TPortName& port : ports) Platform.Present.insert(ComNumberInName(port.Name).value_or(0));
    Platform.Names = std::move(ports);
    Link.FindComPorts();
    Link.FollowAnnouncedPorts();
  }
  // The system's side of a change: the port is there or not.
  void Plug(const TPortName& port) {
    Platform.Names.push_back(port);
    Platform.Present.insert(ComNumberInName(port.Name).value_or(0));
  }
  void Unplug(const char* name) {
    std::erase_if(Platform.Names, [&](const TPortName& port) { return port.Name == name; });
    Platform.Present.erase(ComNumberInName(name).value_or(0));
  }
  // The port in use goes, with the adapter's other ports: the next tick finds it gone, and the
  // system announces them.
  void PullConnected(std::vector<std::string> others = {}) {
    others.push_back(ComPortName(Link.PortNumber()));
    for (const std::string& name : others) Unplug(name.c_str());
    Platform.QueuedStatus = TIoStatus::Gone;
    Link.PollTick();
    Platform.QueuedStatus.reset();
    std::vector<TPortChange> gone;
    for (const std::string& name : others) gone.push_back(Gone(name.c_str()));
    Link.FollowPorts(gone);
  }
  // The platform's steps since a mark, for the ports they touched.
  QStringList CallsSince(std::size_t mark) const {
    QStringList calls;
    for (std::size_t i = mark; i < Platform.Calls.size(); ++i) calls << QString::fromStdString(Platform.Calls[i]);
    return calls;
  }
};

}  // namespace

class TFollowPortsTest : public QObject {
  Q_OBJECT

 private slots:
  void busyPortIsTriedAgain_data();
  void busyPortIsTriedAgain();
  void reconnectsWhereTheAdapterCameBack_data();
  void reconnectsWhereTheAdapterCameBack();
  void givenUpElsewhereTheStatusNamesThePortThatFailed();
};

void TFollowPortsTest::busyPortIsTriedAgain_data() {
  QTest::addColumn<int>("busyTries");
  QTest::newRow("opens at once") << 0;
  QTest::newRow("busy for the first try") << 1;
  QTest::newRow("busy for a while") << 7;
  QTest::newRow("opens on the last try") << TAdapterFollower::LostPortTries - 1;
  QTest::newRow("busy for longer: left to the user") << TAdapterFollower::LostPortTries;
}

void TFollowPortsTest::busyPortIsTriedAgain() {
  QFETCH(int, busyTries);
  TFollowing f({Adapter("COM3")});
  f.Link.SelectPort(3);
  f.PullConnected();
  QVERIFY(f.Link.AwaitsLostPort());

  // Another program opens the new port for a while, as ModemManager does.
  f.Plug(Adapter("COM3"));
  if (busyTries > 0) f.Platform.OpenFailures[3] = TPortFailure::Busy;
  int opens = 0;
  const auto countOpens = [&](std::size_t mark) {
    for (const QString& call : f.CallsSince(mark)) opens += call == "open 3";
  };
  std::size_t mark = f.Platform.Calls.size();
  f.Link.FollowPorts({Arrived(Adapter("COM3"))});
  countOpens(mark);
  while (f.Link.RetriesLostPort()) {
    QCOMPARE(f.Link.Status(), std::string("COM3 nicht verfügbar!"));
    QCOMPARE(f.Link.Ports().LeftOut.at(0).Failure, TPortFailure::Busy);
    if (opens == busyTries) f.Platform.OpenFailures.clear();
    mark = f.Platform.Calls.size();
    f.Link.FollowPorts({});
    countOpens(mark);
    QVERIFY(opens <= TAdapterFollower::LostPortTries);
  }

  const bool opened = busyTries < TAdapterFollower::LostPortTries;
  QCOMPARE(opens, opened ? busyTries + 1 : TAdapterFollower::LostPortTries);
  QCOMPARE(f.Link.IsPortOpen(), opened);
  QVERIFY(!f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Status(), std::string(opened ? "COM3 bereit!" : "COM3 nicht verfügbar!"));
  QCOMPARE(NamesOf(f.Link.Ports().Listed), opened ? QStringList{"COM3"} : QStringList{});
  QCOMPARE(f.Link.LastFailure(), opened ? TPortFailure::None : TPortFailure::Busy);
  QVERIFY(f.Outputs.Errors.empty());
  // Given up, the tool touches the port no more.
  mark = f.Platform.Calls.size();
  f.Platform.OpenFailures.clear();
  f.Link.FollowPorts({});
  f.Link.PollTick();
  QCOMPARE(f.CallsSince(mark).filter(QStringLiteral("open")), QStringList{});
}

void TFollowPortsTest::reconnectsWhereTheAdapterCameBack_data() {
  QTest::addColumn<QList<TPortName>>("adapter");
  QTest::addColumn<QList<TPortName>>("arrivals");
  QTest::addColumn<QString>("connected");

  // The adapter's ports before the pull; the last is the one in use.
  const QList<TPortName> ftdi{Ftdi("COM33", "A1")};
  QTest::newRow("back under the next number, the old one still held") << ftdi << QList{Ftdi("COM34", "A1")} << "COM34";
  QTest::newRow("another adapter under its number") << ftdi << QList{Ftdi("COM33", "B2")} << "";
  QTest::newRow("the system tells no identity: its number decides")
      << ftdi << QList{Adapter("COM34"), Adapter("COM33")} << "COM33";
  const QList<TPortName> dual{Dual("COM33", "00"), Dual("COM34", "01")};
  QTest::newRow("two ports, named in order") << dual << QList{Dual("COM35", "00"), Dual("COM36", "01")} << "COM36";
  QTest::newRow("two ports, the second named first, announced the other way")
      << dual << QList{Dual("COM36", "00"), Dual("COM35", "01")} << "COM35";
}

void TFollowPortsTest::reconnectsWhereTheAdapterCameBack() {
  QFETCH(QList<TPortName>, adapter);
  QFETCH(QList<TPortName>, arrivals);
  QFETCH(QString, connected);

  for (const bool lostTrack : {false, true}) {
    std::vector<TPortName> before(adapter.begin(), adapter.end());
    before.push_back(Adapter("COM1"));
    TFollowing f(before);
    f.Link.SelectPort(ComNumberInName(adapter.back().Name).value_or(0));
    std::vector<std::string> others;
    for (const TPortName& port : adapter.mid(0, adapter.size() - 1)) others.push_back(port.Name);
    f.PullConnected(others);
    std::vector<TPortChange> changes;
    for (const TPortName& port : arrivals) {
      f.Plug(port);
      changes.push_back(Arrived(port));
    }
    // Lost announcements: the adapter is found in the system's list.
    if (lostTrack) changes = {LostTrack()};
    f.Link.FollowPorts(changes);

    const QString status = QString::fromStdString(f.Link.Status());
    QCOMPARE(f.Link.AwaitsLostPort(), connected.isEmpty());
    QCOMPARE(f.Link.IsPortOpen(), !connected.isEmpty());
    QCOMPARE(status, connected.isEmpty() ? QString::fromStdString(adapter.back().Name) + " nicht verfügbar!"
                                          : connected + " bereit!");
    if (!connected.isEmpty()) QCOMPARE(ComPortName(f.Link.PortNumber()), connected.toStdString());
    // Every port that arrived is listed, once, whatever the reconnect decided.
    const std::vector<std::string>& listed = f.Link.Ports().Names;
    for (const TPortName& port : arrivals)
      QVERIFY2(std::count(listed.begin(), listed.end(), port.Name) == 1, port.Name.c_str());
    QVERIFY(f.Outputs.Errors.empty());
  }
}

void TFollowPortsTest::givenUpElsewhereTheStatusNamesThePortThatFailed() {
  TFollowing f({Ftdi("COM33", "A1")});
  f.Link.SelectPort(33);
  f.PullConnected();
  f.Plug(Ftdi("COM34", "A1"));
  f.Platform.OpenFailures[34] = TPortFailure::Busy;
  f.Link.FollowPorts({Arrived(Ftdi("COM34", "A1"))});
  while (f.Link.RetriesLostPort()) {
    // While it is tried, the status still names the port that was lost.
    QCOMPARE(f.Link.Status(), std::string("COM33 nicht verfügbar!"));
    QCOMPARE(f.Link.LastFailure(), TPortFailure::Busy);
    f.Link.FollowPorts({});
  }
  // Given up: the status names the port whose failure is the last one.
  QCOMPARE(f.Link.Status(), std::string("COM34 nicht verfügbar!"));
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM34 nicht verfügbar!"));
  QCOMPARE(f.Link.PortNumber(), 34);
  QCOMPARE(f.Link.LastFailure(), TPortFailure::Busy);
  QVERIFY(!f.Link.AwaitsLostPort());
}

QTEST_APPLESS_MAIN(TFollowPortsTest)
#include "tst_followports.moc"
