// What the window is told about the port in use: status texts, the angle taken away, the error dialog.
#include <QtTest>
#include <algorithm>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/Commands.h"
#include "link/LinkController.h"
#include "ports/ComPortName.h"

using TLog = std::vector<std::string>;

namespace {

struct TFixture {
  TFakeSerialPlatform Platform;
  TRecordingOutputs Outputs;
  TLinkController Link{Platform, Outputs};

  // The system announces ports coming and going, as udev does.
  TFixture() { Link.FollowAnnouncedPorts(); }

  // Connected to port n with a reply of angle 80 handled, outputs recorded from then on.
  void ConnectWithAngle(int n) {
    Platform.Present.insert(n);
    Link.SelectPort(n);
    Platform.Receive(EncodeFrame(TBytes{CmdStatus, 80}));
    Link.PollTick();
    Outputs.Clear();
  }

  // The adapter of port n is pulled out: the system no longer lists it, and the next tick finds it gone.
  void Unplug(int n) {
    Platform.Present.erase(n);
    ListPresent();
    Platform.QueuedStatus = TIoStatus::Gone;
    Link.PollTick();
    Platform.QueuedStatus.reset();
  }

  // An adapter appears at port n, and the system lists it.
  void Plug(int n) {
    Platform.Present.insert(n);
    ListPresent();
  }

  // The system lists every port that is present.
  void ListPresent() {
    Platform.Names.clear();
    for (const int n : Platform.Present) {
      TPortInfo port;
      port.Name = ComPortName(n);
      Platform.Names.push_back(port);
    }
  }

  // The port list after lost announcements, which the system's whole list answers.
  std::vector<std::string> Listed() { return Link.FollowPorts({{TPortChange::TKind::Unknown, {}}}).Names(); }
};

}  // namespace

class TLinkStatusTest : public QObject {
  Q_OBJECT

 private slots:
  void openSaysReadyAndForgetsTheOldAngle();
  void openFailures_data();
  void openFailures();
  void configurationFailureShowsTheDialogThenTheStatus_data();
  void configurationFailureShowsTheDialogThenTheStatus();
  void ticksPollWhileTheErrorIsShown();
  void reopeningClosesFirst();
  void invalidPortClosesAndSaysSo_data();
  void invalidPortClosesAndSaysSo();
  void disconnectSaysNoPortAndForgetsTheAngle();
  void closeForgetsTheAngleAlsoWhenNothingIsOpen();
  void lostPortOpensAgainWhenItIsBack();
  void lostPortIsNotAwaitedAfterTheUsersChoice_data();
  void lostPortIsNotAwaitedAfterTheUsersChoice();
  void adapterBackBeforeATickNoticedItGone();
  void failedReopenGivesUpQuietly_data();
  void failedReopenGivesUpQuietly();
  void followingLeavesTheOpenPortOutWithoutTouchingIt();
};

void TLinkStatusTest::openSaysReadyAndForgetsTheOldAngle() {
  TFixture f;
  f.ConnectWithAngle(4);
  f.Platform.Present.insert(3);
  f.Link.SelectPort(3);
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.Status(), std::string("COM3 bereit!"));
  QCOMPARE(f.Outputs.Log, (TLog{"status: Kein COM-Port belegt!", "angle: Servowinkel: ???", "repaint",
                                "status: COM3 bereit!"}));
  QCOMPARE(f.Link.Angle(), -1);
  QVERIFY(f.Outputs.Errors.empty());
}

void TLinkStatusTest::openFailures_data() {
  QTest::addColumn<TPortFailure>("cause");
  QTest::newRow("no such device") << TPortFailure::NoDevice;
  QTest::newRow("held by another program") << TPortFailure::Busy;
  QTest::newRow("no permission") << TPortFailure::NoPermission;
  QTest::newRow("not a serial device") << TPortFailure::NotSerial;
}

void TLinkStatusTest::openFailures() {
  QFETCH(TPortFailure, cause);
  TFixture f;
  f.Platform.Present = {7};
  f.Platform.OpenFailures[7] = cause;
  f.Link.SelectPort(7);
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.Status(), std::string("COM7 nicht verfügbar!"));
  QCOMPARE(f.Link.LastFailure(), cause);
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM7 nicht verfügbar!"));
  QVERIFY(f.Outputs.Errors.empty());
  f.Link.PollTick();
  QVERIFY(f.Platform.Written.empty());
}

void TLinkStatusTest::configurationFailureShowsTheDialogThenTheStatus_data() {
  QTest::addColumn<int>("failingStep");
  QTest::newRow("line settings") << 0;
  QTest::newRow("time-outs") << 1;
  QTest::newRow("event mask") << 2;
}

void TLinkStatusTest::configurationFailureShowsTheDialogThenTheStatus() {
  QFETCH(int, failingStep);
  TFixture f;
  f.Platform.Present = {3};
  (failingStep == 0 ? f.Platform.FailLineSettings : failingStep == 1 ? f.Platform.FailTimeouts : f.Platform.FailEventMask) =
      true;
  f.Link.SelectPort(3);
  QCOMPARE(f.Outputs.Errors, TLog{"Initialisierungsfehler an COM3!"});
  // The port stays open with what took effect, and the status says so after the dialog.
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Outputs.Log.back(), std::string("status: COM3 bereit!"));
  QCOMPARE(f.Outputs.Log[f.Outputs.Log.size() - 2], std::string("error: Initialisierungsfehler an COM3!"));
}

void TLinkStatusTest::ticksPollWhileTheErrorIsShown() {
  TFixture f;
  f.Platform.Present = {3};
  f.Platform.FailTimeouts = true;
  f.Outputs.DuringError = [&] {
    QCOMPARE(f.Outputs.Statuses.back(), std::string("Kein COM-Port belegt!"));
    f.Link.PollTick();
    f.Link.PollTick();
  };
  f.Link.SelectPort(3);
  QCOMPARE(f.Platform.Written, (std::vector<TBytes>{{0xC0, 0x2A, 0x2A, 0xC0}, {0xC0, 0x2A, 0x2A, 0xC0}}));
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM3 bereit!"));
}

void TLinkStatusTest::reopeningClosesFirst() {
  TFixture f;
  f.Platform.Present = {3};
  f.Link.SelectPort(3);
  f.Outputs.Clear();
  f.Platform.Calls.clear();
  f.Link.SelectPort(3);
  QCOMPARE(f.Platform.Calls.front(), std::string("close 3"));
  QCOMPARE(f.Outputs.Statuses, (TLog{"Kein COM-Port belegt!", "COM3 bereit!"}));
}

void TLinkStatusTest::invalidPortClosesAndSaysSo_data() {
  QTest::addColumn<int>("n");
  QTest::newRow("0: none selected") << 0;
  QTest::newRow("256") << 256;
  QTest::newRow("negative") << -3;
}

void TLinkStatusTest::invalidPortClosesAndSaysSo() {
  QFETCH(int, n);
  TFixture f;
  f.ConnectWithAngle(3);
  f.Link.SelectPort(n);
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.PortNumber(), 0);
  QCOMPARE(f.Link.Angle(), -1);
  // The label no longer names a port that is closed, nor an angle from it.
  QCOMPARE(f.Outputs.Log, (TLog{"status: Kein COM-Port belegt!", "angle: Servowinkel: ???", "repaint"}));
}

void TLinkStatusTest::disconnectSaysNoPortAndForgetsTheAngle() {
  TFixture f;
  f.ConnectWithAngle(3);
  f.Platform.Calls.clear();
  f.Link.Disconnect();
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.Status(), std::string("Kein COM-Port belegt!"));
  QCOMPARE(f.Link.Angle(), -1);
  QCOMPARE(f.Outputs.Log, (TLog{"status: Kein COM-Port belegt!", "angle: Servowinkel: ???", "repaint"}));
  QCOMPARE(f.Platform.Calls, TLog{"close 3"});
}

void TLinkStatusTest::closeForgetsTheAngleAlsoWhenNothingIsOpen() {
  TFixture f;
  f.Platform.Present = {3};
  f.Platform.OpenFailures[3] = TPortFailure::Busy;
  f.Link.SelectPort(3);
  f.Outputs.Clear();
  f.Platform.Calls.clear();
  f.Link.CloseComPort();
  QCOMPARE(f.Link.Angle(), -1);
  // The status is the one the last open left.
  QCOMPARE(f.Link.Status(), std::string("COM3 nicht verfügbar!"));
  QCOMPARE(f.Outputs.Log, (TLog{"status: COM3 nicht verfügbar!", "angle: Servowinkel: ???", "repaint"}));
  QVERIFY(f.Platform.Calls.empty());
}

void TLinkStatusTest::lostPortOpensAgainWhenItIsBack() {
  TFixture f;
  f.Platform.Present.insert(5);
  f.ConnectWithAngle(3);
  f.Unplug(3);
  QVERIFY(!f.Link.IsPortOpen());
  QVERIFY(f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Status(), std::string("COM3 nicht verfügbar!"));

  // Other ports coming and going do not end the wait.
  f.Plug(7);
  QCOMPARE(f.Listed(), (TLog{"COM5", "COM7"}));
  QVERIFY(!f.Link.IsPortOpen());
  QVERIFY(f.Link.AwaitsLostPort());

  f.Plug(3);
  f.Outputs.Clear();
  f.Platform.Calls.clear();
  // Opened once, not probed besides, and left out of the list as the port in use.
  QCOMPARE(f.Listed(), (TLog{"COM5", "COM7"}));
  QCOMPARE(f.Link.Ports().Find("COM3")->Failure, TPortFailure::HeldHere);
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.PortNumber(), 3);
  QVERIFY(!f.Link.AwaitsLostPort());
  QCOMPARE(f.Link.Status(), std::string("COM3 bereit!"));
  QCOMPARE(f.Outputs.Log, TLog{"status: COM3 bereit!"});
  QVERIFY(f.Outputs.Errors.empty());
  QCOMPARE(std::count(f.Platform.Calls.begin(), f.Platform.Calls.end(), std::string("open 3")), 1);

  // The poll goes on, and the angle returns with the next reply.
  f.Link.PollTick();
  QCOMPARE(f.Platform.Written.back(), (TBytes{0xC0, CmdStatus, CmdStatus, 0xC0}));
  f.Platform.Receive(EncodeFrame(TBytes{CmdStatus, 82}));
  f.Link.PollTick();
  QCOMPARE(f.Link.Angle(), 82);
  QCOMPARE(f.Outputs.Angles.back(), std::string("Servowinkel: 82° - 132°"));
}

void TLinkStatusTest::lostPortIsNotAwaitedAfterTheUsersChoice_data() {
  QTest::addColumn<int>("choice");
  QTest::addColumn<bool>("openAfter");
  QTest::addColumn<std::string>("status");
  // 0: "Trennen"; otherwise "Verbinden" on that port (0 is no entry selected: -1).
  QTest::newRow("Trennen") << 0 << false << std::string("Kein COM-Port belegt!");
  QTest::newRow("Verbinden on another port") << 5 << true << std::string("COM5 bereit!");
  QTest::newRow("Verbinden with no port chosen") << -1 << false << std::string("Kein COM-Port belegt!");
  QTest::newRow("Verbinden on the lost port while it is away") << 3 << false << std::string("COM3 nicht verfügbar!");
}

void TLinkStatusTest::lostPortIsNotAwaitedAfterTheUsersChoice() {
  QFETCH(int, choice);
  QFETCH(bool, openAfter);
  QFETCH(std::string, status);
  TFixture f;
  f.Platform.Present.insert(5);
  f.ConnectWithAngle(3);
  f.Unplug(3);
  if (choice == 0)
    f.Link.Disconnect();
  else
    f.Link.SelectPort(choice < 0 ? 0 : choice);
  QVERIFY(!f.Link.AwaitsLostPort());

  f.Plug(3);
  f.Outputs.Clear();
  f.Listed();
  QCOMPARE(f.Link.IsPortOpen(), openAfter);
  QVERIFY(!f.Link.IsPortOpen() || f.Link.PortNumber() != 3);
  QCOMPARE(f.Link.Status(), status);
  QVERIFY(f.Outputs.Log.empty());
}

void TLinkStatusTest::adapterBackBeforeATickNoticedItGone() {
  TFixture f;
  f.ConnectWithAngle(3);
  f.ListPresent();
  // Pulled and plugged back between two ticks: the port held is the old device, gone.
  f.Platform.QueuedStatus = TIoStatus::Gone;
  f.Platform.Calls.clear();
  QCOMPARE(f.Listed(), TLog{});
  QCOMPARE(f.Link.Ports().Find("COM3")->Failure, TPortFailure::HeldHere);
  f.Platform.QueuedStatus.reset();
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Platform.Calls, (TLog{"close 3", "open 3", "line 3", "timeouts 3", "mask 3"}));
  QCOMPARE(f.Outputs.Log, (TLog{"status: COM3 nicht verfügbar!", "angle: Servowinkel: ???", "repaint",
                                "status: COM3 bereit!"}));
  f.Link.PollTick();
  f.Platform.Receive(EncodeFrame(TBytes{CmdStatus, 81}));
  f.Link.PollTick();
  QCOMPARE(f.Link.Angle(), 81);
}

void TLinkStatusTest::failedReopenGivesUpQuietly_data() {
  QTest::addColumn<bool>("busy");
  QTest::newRow("held by another program") << true;
  QTest::newRow("line settings refused") << false;
}

void TLinkStatusTest::failedReopenGivesUpQuietly() {
  QFETCH(bool, busy);
  TFixture f;
  f.ConnectWithAngle(3);
  f.Unplug(3);
  f.Plug(3);
  if (busy)
    f.Platform.OpenFailures[3] = TPortFailure::Busy;
  else
    f.Platform.FailLineSettings = true;
  f.Outputs.Clear();
  f.Listed();
  for (int i = 1; i < TAdapterFollower::LostPortTries; ++i) {
    QVERIFY(f.Link.RetriesLostPort());
    f.Link.FollowPorts({});
  }
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Platform.OpenCount(), 0);
  QVERIFY(!f.Link.AwaitsLostPort());
  QVERIFY(f.Outputs.Errors.empty());
  // The same text again once the tries are over, so that the window can drop its word that the
  // port is waited for.
  QCOMPARE(f.Outputs.Log, TLog{"status: COM3 nicht verfügbar!"});

  // Once the port would open, it is left to the user all the same.
  f.Platform.OpenFailures.clear();
  f.Platform.FailLineSettings = false;
  f.Listed();
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.Status(), std::string("COM3 nicht verfügbar!"));
}

void TLinkStatusTest::followingLeavesTheOpenPortOutWithoutTouchingIt() {
  TFixture f;
  f.Platform.Present.insert(5);
  f.ConnectWithAngle(3);
  f.ListPresent();
  f.Platform.Calls.clear();
  // Left out as the port in use, as the user's refresh leaves it out.
  QCOMPARE(f.Listed(), TLog{"COM5"});
  QCOMPARE(f.Link.Ports().Find("COM3")->Failure, TPortFailure::HeldHere);
  QCOMPARE(f.Platform.Calls, (TLog{"open 5", "line 5", "timeouts 5", "mask 5", "close+restore 5"}));
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.Angle(), 80);
  QVERIFY(f.Outputs.Log.empty());
  // The user's refresh, as designed, leaves it out too: its probe fails on the tool's own hold.
  QCOMPARE(f.Link.FindComPorts().Names(), TLog{"COM5"});
  QCOMPARE(f.Link.Ports().Find("COM3")->Failure, TPortFailure::HeldHere);
}

QTEST_APPLESS_MAIN(TLinkStatusTest)
#include "tst_linkstatus.moc"
