// The adapter follower on a scripted platform: what an announcement probes and lists, and which
// arriving port is the lost adapter's, by its USB identity and its place on the adapter or by its
// name, and how long it is tried. The controller's side (opening, status) is in tst_followports.
#include <QtTest>

#include <algorithm>

#include "fakes/AnnouncedPorts.h"
#include "fakes/FakeSerialPlatform.h"
#include "link/AdapterFollower.h"

namespace {

QStringList NamesOf(const std::vector<TFoundPort>& ports) {
  QStringList names;
  for (const TFoundPort& port : ports) names << QString::fromStdString(port.Name);
  return names;
}

int Number(const std::string& name) { return ComNumberInName(name).value_or(0); }

// A follower whose list holds the fake's ports, as the user's refresh found them, and a connection
// that the test opens and closes as the link controller would.
struct TFollowing {
  TFakeSerialPlatform Platform;
  TPortConnection Connection{Platform};
  TAdapterFollower Follower{Platform, Connection};

  explicit TFollowing(const std::vector<TPortName>& ports) {
    for (const TPortName& port : ports) Plug(port);
    Follower.Refreshed(FindComPorts(Platform, [this](int n) { return Connection.ProbeComPort(n); }));
    Follower.FollowAnnouncedPorts();
  }
  // The system's side of a change: the port is there or not.
  void Plug(const TPortName& port) {
    Platform.Names.push_back(port);
    Platform.Present.insert(Number(port.Name));
  }
  void Unplug(const std::string& name) {
    std::erase_if(Platform.Names, [&](const TPortName& port) { return port.Name == name; });
    Platform.Present.erase(Number(name));
  }
  void Connect(int n) {
    Follower.Connected(ComPortName(n));
    Connection.SetPortNumber(n);
    QVERIFY(Connection.OpenComPort() == TOpenOutcome::Opened);
  }
  // The adapter goes with all its ports, the one in use among them, and the system says so.
  void Pull(const std::vector<std::string>& names) {
    std::vector<TPortChange> gone;
    for (const std::string& name : names) {
      Unplug(name);
      gone.push_back(Gone(name));
    }
    Connection.CloseComPort();
    Follower.Lost(Connection.PortNumber());
    Follower.Follow(gone);
  }
  // The try the link controller makes on the port the follower names.
  void TryAndOpen() {
    Connection.SetPortNumber(Follower.PortToRetry());
    QVERIFY(Connection.OpenComPort() == TOpenOutcome::Opened);
    Follower.TryOpened();
  }
  // The platform's steps since a mark.
  QStringList CallsSince(std::size_t mark) const {
    QStringList calls;
    for (std::size_t i = mark; i < Platform.Calls.size(); ++i) calls << QString::fromStdString(Platform.Calls[i]);
    return calls;
  }
};

const QStringList ProbeOf5{"open 5", "line 5", "timeouts 5", "mask 5", "close+restore 5"};

}  // namespace

class TAdapterFollowerTest : public QObject {
  Q_OBJECT

 private slots:
  void announcementsTouchOnlyTheirPort();
  void lostAnnouncementsRefreshEverythingOnce();
  void lostAdapterIsKnownAgain_data();
  void lostAdapterIsKnownAgain();
  void failedTriesAreListedUntilTheyAreUsedUp();
  void goneAgainWhileTriedIsWaitedForAgain();
  void nothingIsWaitedForAfterTheUsersChoice_data();
  void nothingIsWaitedForAfterTheUsersChoice();
};

void TAdapterFollowerTest::announcementsTouchOnlyTheirPort() {
  TFollowing f({Adapter("COM3"), Adapter("COM4"), Adapter("COM7")});
  f.Platform.OpenFailures[4] = TPortFailure::Busy;
  f.Follower.Refreshed(FindComPorts(f.Platform, [&](int n) { return f.Connection.ProbeComPort(n); }));
  f.Connect(7);
  QCOMPARE(NamesOf(f.Follower.Ports().LeftOut), QStringList{"COM4"});
  // What the other ports would show now, were they probed again.
  f.Platform.OpenFailures.erase(4);
  f.Platform.OpenFailures[3] = TPortFailure::Busy;
  std::size_t mark = f.Platform.Calls.size();

  f.Plug(Adapter("COM5"));
  f.Follower.Follow({Arrived(Adapter("COM5"))});
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(NamesOf(f.Follower.Ports().Listed), (QStringList{"COM3", "COM5", "COM7"}));
  QCOMPARE(NamesOf(f.Follower.Ports().LeftOut), QStringList{"COM4"});
  QCOMPARE(f.Follower.Ports().LeftOut[0].Failure, TPortFailure::Busy);

  // Gone: dropped without a step on any port.
  mark = f.Platform.Calls.size();
  f.Unplug("COM3");
  f.Follower.Follow({Gone("COM3")});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(f.Follower.Ports().Names, (std::vector<std::string>{"COM5", "COM7"}));

  // A port that the system already calls unusable is not opened; the port in use is listed as such.
  TPortName noUart = Adapter("COM2");
  noUart.KnownUnusable = TPortFailure::NoHardware;
  f.Follower.Follow({Arrived(noUart), Arrived(Adapter("COM7"))});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(NamesOf(f.Follower.Ports().Listed), (QStringList{"COM5", "COM7"}));
  QCOMPARE(NamesOf(f.Follower.Ports().LeftOut), (QStringList{"COM2", "COM4"}));
  QCOMPARE(f.Follower.Ports().LeftOut[0].Failure, TPortFailure::NoHardware);
  // Only the last word on a port counts: come and gone again is no probe, said twice is one.
  mark = f.Platform.Calls.size();
  f.Follower.Follow({Arrived(Adapter("COM6")), Gone("COM6"), Arrived(Adapter("COM5")), Arrived(Adapter("COM5"))});
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(NamesOf(f.Follower.Ports().Listed), (QStringList{"COM5", "COM7"}));
  mark = f.Platform.Calls.size();
  // Names that are no port of the table change nothing.
  f.Follower.Follow({Arrived(Adapter("LPT1")), Gone("COM0")});
  QCOMPARE(f.CallsSince(mark), QStringList{});
  QCOMPARE(NamesOf(f.Follower.Ports().Listed), (QStringList{"COM5", "COM7"}));
}

void TAdapterFollowerTest::lostAnnouncementsRefreshEverythingOnce() {
  TFollowing f({Adapter("COM3"), Adapter("COM4")});
  f.Connect(3);
  f.Plug(Adapter("COM5"));
  f.Unplug("COM4");
  const std::size_t mark = f.Platform.Calls.size();

  f.Follower.Follow({Arrived(Adapter("COM5")), LostTrack(), LostTrack()});
  // Every listed port is probed once, the one in use not at all.
  QCOMPARE(f.CallsSince(mark), ProbeOf5);
  QCOMPARE(f.Follower.Ports().Names, (std::vector<std::string>{"COM3", "COM5"}));
  QVERIFY(f.Connection.IsPortOpen());
}

void TAdapterFollowerTest::lostAdapterIsKnownAgain_data() {
  QTest::addColumn<QList<TPortName>>("adapter");
  QTest::addColumn<QList<TPortName>>("arrivals");
  QTest::addColumn<QString>("tried");

  // The adapter's ports before the pull; the last is the one in use.
  const QList<TPortName> ftdi{Ftdi("COM33", "A1")};
  QTest::newRow("back under its own number") << ftdi << QList{Ftdi("COM33", "A1")} << "COM33";
  QTest::newRow("back under the next number, the old one still held") << ftdi << QList{Ftdi("COM34", "A1")} << "COM34";
  QTest::newRow("two adapters back in the other order: their numbers swapped")
      << ftdi << QList{Ftdi("COM33", "B2"), Ftdi("COM34", "A1")} << "COM34";
  QTest::newRow("another adapter under its number") << ftdi << QList{Ftdi("COM33", "B2")} << "";
  QTest::newRow("another model with the same serial number")
      << ftdi << QList{Adapter("COM33", "A1", "067B", "2303")} << "";
  QTest::newRow("the system tells no identity: its number decides")
      << ftdi << QList{Adapter("COM34"), Adapter("COM33")} << "COM33";
  const TPortName noSerial = Adapter("COM33", "", "067B", "2303");
  QTest::newRow("no serial number: its number decides")
      << QList{noSerial} << QList{Adapter("COM34", "", "067B", "2303"), noSerial} << "COM33";

  // Two ports under one serial number, in use on the second: each order the kernel may name them
  // in, and each order of their announcements.
  const QList<TPortName> dual{Dual("COM33", "00"), Dual("COM34", "01")};
  QTest::newRow("two ports, named in order") << dual << QList{Dual("COM35", "00"), Dual("COM36", "01")} << "COM36";
  QTest::newRow("two ports, named in order, announced the other way")
      << dual << QList{Dual("COM36", "01"), Dual("COM35", "00")} << "COM36";
  QTest::newRow("two ports, the second named first") << dual << QList{Dual("COM35", "01"), Dual("COM36", "00")}
                                                     << "COM35";
  QTest::newRow("two ports, the second named first, announced the other way")
      << dual << QList{Dual("COM36", "00"), Dual("COM35", "01")} << "COM35";
  QTest::newRow("two ports, in use on the first, back under each other's numbers")
      << QList{Dual("COM34", "01"), Dual("COM33", "00")} << QList{Dual("COM33", "01"), Dual("COM34", "00")}
      << "COM34";
  // Where the system does not tell the ports apart, the first back is tried and the other listed.
  QTest::newRow("two ports that tell no place on the adapter")
      << QList{Ftdi("COM33", "A1"), Ftdi("COM34", "A1")} << QList{Ftdi("COM35", "A1"), Ftdi("COM36", "A1")}
      << "COM35";
}

void TAdapterFollowerTest::lostAdapterIsKnownAgain() {
  QFETCH(QList<TPortName>, adapter);
  QFETCH(QList<TPortName>, arrivals);
  QFETCH(QString, tried);

  for (const bool lostTrack : {false, true}) {
    std::vector<TPortName> before(adapter.begin(), adapter.end());
    before.push_back(Adapter("COM1"));
    TFollowing f(before);
    f.Connect(Number(adapter.back().Name));
    std::vector<std::string> names;
    for (const TPortName& port : adapter) names.push_back(port.Name);
    f.Pull(names);
    QVERIFY(f.Follower.AwaitsLostPort());

    std::vector<TPortChange> changes;
    for (const TPortName& port : arrivals) {
      f.Plug(port);
      changes.push_back(Arrived(port));
    }
    // Lost announcements: the adapter is found in the system's list.
    if (lostTrack) changes = {LostTrack()};
    f.Follower.Follow(changes);

    QCOMPARE(f.Follower.AwaitsLostPort(), true);
    QCOMPARE(f.Follower.RetriesLostPort(), !tried.isEmpty());
    QCOMPARE(f.Follower.PortToRetry(), tried.isEmpty() ? 0 : Number(tried.toStdString()));
    // Every other arrival is listed at once; the tried one is listed by its try.
    if (!tried.isEmpty()) f.TryAndOpen();
    const std::vector<std::string>& listed = f.Follower.Ports().Names;
    for (const TPortName& port : arrivals)
      QVERIFY2(std::count(listed.begin(), listed.end(), port.Name) == 1, port.Name.c_str());
    QVERIFY(std::count(listed.begin(), listed.end(), "COM1") == 1);
    if (tried.isEmpty()) continue;
    QVERIFY(!f.Follower.AwaitsLostPort());

    // From now on the adapter is known as the arrival told of it: by its identity, or by its name.
    TPortName elsewhere = *std::find_if(arrivals.begin(), arrivals.end(),
                                        [&](const TPortName& port) { return port.Name == tried.toStdString(); });
    const bool identified = !elsewhere.Serial.empty();
    f.Pull({elsewhere.Name});
    elsewhere.Name = "COM40";
    f.Plug(elsewhere);
    f.Follower.Follow({Arrived(elsewhere)});
    QCOMPARE(f.Follower.PortToRetry(), identified ? 40 : 0);
  }
}

void TAdapterFollowerTest::failedTriesAreListedUntilTheyAreUsedUp() {
  TFollowing f({Ftdi("COM33", "A1")});
  f.Connect(33);
  f.Pull({"COM33"});
  f.Plug(Ftdi("COM34", "A1"));
  f.Follower.Follow({Arrived(Ftdi("COM34", "A1"))});

  bool announcedAgain = false;
  for (int tries = 1; tries < TAdapterFollower::LostPortTries; ++tries) {
    QVERIFY(f.Follower.TryFailed(TPortFailure::Busy));
    QCOMPARE(f.Follower.PortToRetry(), 34);
    QCOMPARE(NamesOf(f.Follower.Ports().LeftOut), QStringList{"COM34"});
    QCOMPARE(f.Follower.Ports().LeftOut[0].Failure, TPortFailure::Busy);
    // Announced again while tried: its tries start again, and it is not probed.
    if (tries == 5 && !announcedAgain) {
      const std::size_t mark = f.Platform.Calls.size();
      f.Follower.Follow({Arrived(Ftdi("COM34", "A1"))});
      QCOMPARE(f.CallsSince(mark), QStringList{});
      announcedAgain = true;
      tries = 0;
    }
  }
  QVERIFY(!f.Follower.TryFailed(TPortFailure::NoPermission));
  QVERIFY(!f.Follower.AwaitsLostPort());
  QVERIFY(!f.Follower.RetriesLostPort());
  QCOMPARE(f.Follower.Ports().LeftOut[0].Failure, TPortFailure::NoPermission);
  // Given up: it comes and goes as any other port.
  f.Follower.Follow({Gone("COM34")});
  f.Follower.Follow({Arrived(Ftdi("COM34", "A1"))});
  QVERIFY(!f.Follower.RetriesLostPort());
  QCOMPARE(f.Follower.Ports().Names, std::vector<std::string>{"COM34"});
}

void TAdapterFollowerTest::goneAgainWhileTriedIsWaitedForAgain() {
  TFollowing f({Ftdi("COM33", "A1")});
  f.Connect(33);
  f.Pull({"COM33"});
  f.Plug(Ftdi("COM33", "A1"));
  f.Follower.Follow({Arrived(Ftdi("COM33", "A1"))});
  QVERIFY(f.Follower.TryFailed(TPortFailure::Busy));

  f.Unplug("COM33");
  f.Follower.Follow({Gone("COM33")});
  QVERIFY(!f.Follower.RetriesLostPort());
  QVERIFY(f.Follower.AwaitsLostPort());
  QCOMPARE(f.Follower.Ports().LeftOut.size(), std::size_t{0});

  f.Plug(Ftdi("COM35", "A1"));
  f.Follower.Follow({Arrived(Ftdi("COM35", "A1"))});
  QCOMPARE(f.Follower.PortToRetry(), 35);
}

void TAdapterFollowerTest::nothingIsWaitedForAfterTheUsersChoice_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("Trennen") << "disconnect";
  QTest::newRow("another port") << "connect";
  QTest::newRow("the system announces nothing") << "unannounced";
}

void TAdapterFollowerTest::nothingIsWaitedForAfterTheUsersChoice() {
  QFETCH(QString, choice);
  TFakeSerialPlatform platform;
  platform.Names = {Ftdi("COM33", "A1"), Adapter("COM1")};
  platform.Present = {1, 33};
  TPortConnection connection(platform);
  TAdapterFollower follower(platform, connection);
  follower.Refreshed(FindComPorts(platform, [&](int n) { return connection.ProbeComPort(n); }));
  if (choice != "unannounced") follower.FollowAnnouncedPorts();
  follower.Connected("COM33");
  follower.Lost(33);
  QCOMPARE(follower.AwaitsLostPort(), choice != "unannounced");
  if (choice == "disconnect") follower.StopWaiting();
  if (choice == "connect") follower.Connected("COM1");

  QVERIFY(!follower.AwaitsLostPort());
  follower.Follow({Arrived(Ftdi("COM33", "A1"))});
  QVERIFY(!follower.RetriesLostPort());
  QCOMPARE(follower.Ports().Names, (std::vector<std::string>{"COM1", "COM33"}));
}

QTEST_APPLESS_MAIN(TAdapterFollowerTest)
#include "tst_adapterfollower.moc"
