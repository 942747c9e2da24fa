// The port list following the system's announcements, on a scripted platform: what is probed and
// what is left as it was, and how a port lost to an unplug is opened again, under its own name or
// by its adapter's USB identity under another.
#include <QtTest>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/LinkController.h"

namespace {

TPortName Adapter(const char* name, const char* serial = "", const char* vendorId = "", const char* productId = "") {
  TPortName port;
  port.Name = name;
  port.Serial = serial;
  port.VendorId = vendorId;
  port.ProductId = productId;
  return port;
}

TPortName Ftdi(const char* name, const char* serial) { return Adapter(name, serial, "0403", "6001"); }

TPortChange Arrived(const TPortName& port) { return {TPortChange::TKind::Arrived, port}; }
TPortChange Gone(const char* name) { return {TPortChange::TKind::Gone, Adapter(name)}; }
TPortChange LostTrack() { return {TPortChange::TKind::Unknown, {}}; }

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
  // The port in use goes: the next tick finds it gone, and the system announces it.
  void PullConnected() {
    Unplug(ComPortName(Link.Connection().PortNumber()).c_str());
    Platform.QueuedStatus = TIoStatus::Gone;
    Link.PollTick();
    Platform.QueuedStatus.reset();
    Link.FollowPorts({Gone(ComPortName(Link.Connection().PortNumber()).c_str())});
  }
  // The platform's steps since a mark, for the ports they touched.
  QStringList CallsSince(std::size_t mark) const {
    QStringList calls;
    for (std::size_t i = mark; i < Platform.Calls.size(); ++i) calls << QString::fromStdString(Platform.Calls[i]);
    return calls;
  }
};

const QStringList ProbeOf5{"open 5", "line 5", "timeouts 5", "mask 5", "close+restore 5"};

}  // namespace

class TFollowPortsTest : public QObject {
  Q_OBJECT

 private slots:
  void announcementsTouchOnlyTheirPort();
  void lostAnnouncementsRefreshEverythingOnce();
  void busyPortIsTriedAgain_data();
  void busyPortIsTriedAgain();
  void adapterIsFollowedByItsIdentity_data();
  void adapterIsFollowedByItsIdentity();
  void adapterWithoutSerialIsFollowedByItsName();
  void goneAgainWhileTriedIsWaitedForAgain();
};

void TFollowPortsTest::announcementsTouchOnlyTheirPort() {
  TFollowing f({Adapter("COM3"), Adapter("COM4"), Adapter("COM7")});
  f.Platform.OpenFailures[4] = TPortFailure::Busy;
  f.Link.FindComPorts();
  f.Link.SelectPort(7);
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(NamesOf(f.Link.Ports().LeftOut), QStringList{"COM4"});
  // What the other ports would show now, were they probed again.
  f.Platform.OpenFailures.erase(4);
  f.Platform.OpenFailures[3] = TPortFailure::Busy;
  std::size_t mark = f.Platform.Calls.size();

  f.Plug(Adapter("COM5"));
  f.Link.FollowPorts({Arrived(Adapter("COM5"))});
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(NamesOf(f.Link.Ports().Listed), (QStringList{"COM3", "COM5", "COM7"}));
  QCOMPARE(NamesOf(f.Link.Ports().LeftOut), QStringList{"COM4"});
  QCOMPARE(f.Link.Ports().LeftOut[0].Failure, TPortFailure::Busy);

  // Gone: dropped without a step on any port.
  mark = f.Platform.Calls.size();
  f.Unplug("COM3");
  f.Link.FollowPorts({Gone("COM3")});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(f.Link.Ports().Names, (std::vector<std::string>{"COM5", "COM7"}));

  // A port that the system already calls unusable is not opened; the port in use is listed as such.
  TPortName noUart = Adapter("COM2");
  noUart.KnownUnusable = TPortFailure::NoHardware;
  f.Link.FollowPorts({Arrived(noUart), Arrived(Adapter("COM7"))});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(NamesOf(f.Link.Ports().Listed), (QStringList{"COM5", "COM7"}));
  QCOMPARE(NamesOf(f.Link.Ports().LeftOut), (QStringList{"COM2", "COM4"}));
  QCOMPARE(f.Link.Ports().LeftOut[0].Failure, TPortFailure::NoHardware);
  // Only the last word on a port counts: come and gone again is no probe, said twice is one.
  mark = f.Platform.Calls.size();
  f.Link.FollowPorts({Arrived(Adapter("COM6")), Gone("COM6"), Arrived(Adapter("COM5")), Arrived(Adapter("COM5"))});
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(NamesOf(f.Link.Ports().Listed), (QStringList{"COM5", "COM7"}));
  mark = f.Platform.Calls.size();
  // Names that are no port of the table change nothing.
  f.Link.FollowPorts({Arrived(Adapter("LPT1")), Gone("COM0")});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(NamesOf(f.Link.Ports().Listed), (QStringList{"COM5", "COM7"}));
  QVERIFY(f.Outputs.Errors.empty());
}

void TFollowPortsTest::lostAnnouncementsRefreshEverythingOnce() {
  TFollowing f({Adapter("COM3"), Adapter("COM4")});
  f.Link.SelectPort(3);
  f.Plug(Adapter("COM5"));
  f.Unplug("COM4");
  const std::size_t mark = f.Platform.Calls.size();

  f.Link.FollowPorts({Arrived(Adapter("COM5")), LostTrack(), LostTrack()});
  // Every listed port is probed once, the one in use not at all.
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(f.Link.Ports().Names, (std::vector<std::string>{"COM3", "COM5"}));
  QVERIFY(f.Link.IsPortOpen());
}

void TFollowPortsTest::busyPortIsTriedAgain_data() {
  QTest::addColumn<int>("busyTries");
  QTest::newRow("opens at once") << 0;
  QTest::newRow("busy for the first try") << 1;
  QTest::newRow("busy for a while") << 7;
  QTest::newRow("opens on the last try") << TLinkController::LostPortTries - 1;
  QTest::newRow("busy for longer: left to the user") << TLinkController::LostPortTries;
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
    QVERIFY(opens <= TLinkController::LostPortTries);
  }

  const bool opened = busyTries < TLinkController::LostPortTries;
  QCOMPARE(opens, opened ? busyTries + 1 : TLinkController::LostPortTries);
  QCOMPARE(f.Link.IsPortOpen(), opened);
  QVERIFY(!f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Status(), std::string(opened ? "COM3 bereit!" : "COM3 nicht verfügbar!"));
  QCOMPARE(NamesOf(f.Link.Ports().Listed), opened ? QStringList{"COM3"} : QStringList{});
  QCOMPARE(f.Link.Connection().Failure(), opened ? TPortFailure::None : TPortFailure::Busy);
  QVERIFY(f.Outputs.Errors.empty());
  // Given up, the tool touches the port no more.
  mark = f.Platform.Calls.size();
  f.Platform.OpenFailures.clear();
  f.Link.FollowPorts({});
  f.Link.PollTick();
  QCOMPARE(f.CallsSince(mark).filter(QStringLiteral("open")), QStringList{});
}

void TFollowPortsTest::adapterIsFollowedByItsIdentity_data() {
  QTest::addColumn<QList<TPortName>>("arrivals");
  QTest::addColumn<QString>("connected");

  const TPortName back33 = Ftdi("COM33", "A1");
  const TPortName back34 = Ftdi("COM34", "A1");
  QTest::newRow("back under its own number") << QList{back33} << "COM33";
  QTest::newRow("back under the next number, the old one still held") << QList{back34} << "COM34";
  QTest::newRow("two adapters back in the other order: their numbers swapped")
      << QList{Ftdi("COM33", "B2"), back34} << "COM34";
  QTest::newRow("another adapter under its number") << QList{Ftdi("COM33", "B2")} << "";
  QTest::newRow("another model with the same serial number") << QList{Adapter("COM33", "A1", "067B", "2303")} << "";
  QTest::newRow("the system tells no identity: its number decides")
      << QList{Adapter("COM34"), Adapter("COM33")} << "COM33";
}

void TFollowPortsTest::adapterIsFollowedByItsIdentity() {
  QFETCH(QList<TPortName>, arrivals);
  QFETCH(QString, connected);

  for (const bool lostTrack : {false, true}) {
    TFollowing f({Ftdi("COM33", "A1"), Adapter("COM1")});
    f.Link.SelectPort(33);
    f.PullConnected();
    std::vector<TPortChange> changes;
    for (const TPortName& port : arrivals) {
      f.Plug(port);
      changes.push_back(Arrived(port));
    }
    // Lost announcements: the adapter is found in the system's list.
    if (lostTrack) changes = {LostTrack()};
    f.Link.FollowPorts(changes);

    const QString status = QString::fromStdString(f.Link.Status());
    QVERIFY2(connected.isEmpty() ? !f.Link.IsPortOpen() : status == connected + " bereit!", qPrintable(status));
    QCOMPARE(f.Link.AwaitsLostPort(), connected.isEmpty());
    if (connected.isEmpty()) {
      QCOMPARE(status, QStringLiteral("COM33 nicht verfügbar!"));
      continue;
    }
    QCOMPARE(ComPortName(f.Link.Connection().PortNumber()), connected.toStdString());
    QVERIFY(std::count(f.Link.Ports().Names.begin(), f.Link.Ports().Names.end(), connected.toStdString()) == 1);
    // From now on the adapter is known as the arrival told of it: by its identity, or by its name.
    TPortName elsewhere = *std::find_if(arrivals.begin(), arrivals.end(),
                                        [&](const TPortName& port) { return port.Name == connected.toStdString(); });
    const bool identified = !elsewhere.Serial.empty();
    f.PullConnected();
    elsewhere.Name = "COM40";
    f.Plug(elsewhere);
    f.Link.FollowPorts({Arrived(elsewhere)});
    QCOMPARE(f.Link.Status(), identified ? std::string("COM40 bereit!") : (connected + " nicht verfügbar!").toStdString());
  }
}

void TFollowPortsTest::adapterWithoutSerialIsFollowedByItsName() {
  TFollowing f({Adapter("COM33", "", "067B", "2303")});
  f.Link.SelectPort(33);
  f.PullConnected();
  const TPortName same = Adapter("COM34", "", "067B", "2303");
  f.Plug(same);
  f.Link.FollowPorts({Arrived(same)});
  QVERIFY(!f.Link.IsPortOpen());
  QVERIFY(f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Ports().Names, std::vector<std::string>{"COM34"});

  f.Plug(Adapter("COM33", "", "067B", "2303"));
  f.Link.FollowPorts({Arrived(Adapter("COM33", "", "067B", "2303"))});
  QCOMPARE(f.Link.Status(), std::string("COM33 bereit!"));
}

void TFollowPortsTest::goneAgainWhileTriedIsWaitedForAgain() {
  TFollowing f({Ftdi("COM33", "A1")});
  f.Link.SelectPort(33);
  f.PullConnected();
  f.Plug(Ftdi("COM33", "A1"));
  f.Platform.OpenFailures[33] = TPortFailure::Busy;
  f.Link.FollowPorts({Arrived(Ftdi("COM33", "A1"))});
  QVERIFY(f.Link.RetriesLostPort());

  f.Unplug("COM33");
  f.Link.FollowPorts({Gone("COM33")});
  QVERIFY(!f.Link.RetriesLostPort());
  QVERIFY(f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Ports().LeftOut.size(), std::size_t{0});

  f.Platform.OpenFailures.clear();
  f.Plug(Ftdi("COM35", "A1"));
  f.Link.FollowPorts({Arrived(Ftdi("COM35", "A1"))});
  QCOMPARE(f.Link.Status(), std::string("COM35 bereit!"));
}

QTEST_APPLESS_MAIN(TFollowPortsTest)
#include "tst_followports.moc"
