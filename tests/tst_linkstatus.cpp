// What the window is told about the port in use: status texts, the angle taken away, the error dialog;
// with what a failed open or configuration leaves of the port connection.
#include <QtTest>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/Commands.h"
#include "link/LinkController.h"
#include "sim/SimulatedController.h"

using TLog = std::vector<std::string>;

namespace {

struct TFixture {
  TFakeSerialPlatform Platform;
  TRecordingOutputs Outputs;
  TLinkController Link{Platform, Outputs};

  // Connected to port n with a reply of angle 80 handled, outputs recorded from then on.
  void ConnectWithAngle(int n) {
    Platform.Present.insert(n);
    Link.SelectPort(n);
    Platform.Receive(TSimulatedController::StatusReply(80));
    Link.PollTick();
    Outputs.Clear();
  }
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
  QCOMPARE(f.Platform.Calls, TLog{"open 7"});
  QCOMPARE(f.Link.Status(), std::string("COM7 nicht verfügbar!"));
  QCOMPARE(f.Link.LastFailure(), cause);
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM7 nicht verfügbar!"));
  QVERIFY(f.Outputs.Errors.empty());
  // Nothing is written to or read from a port that is not open.
  f.Link.PollTick();
  f.Link.SendCommand(CmdPlus);
  QVERIFY(f.Platform.Written.empty());
  QVERIFY(f.Platform.ReadRequests.empty());
}

void TLinkStatusTest::configurationFailureShowsTheDialogThenTheStatus_data() {
  QTest::addColumn<int>("failingStep");
  // The steps taken: configuring stops at the first that fails.
  QTest::addColumn<TLog>("calls");
  QTest::newRow("line settings") << 0 << TLog{"open 3", "line 3"};
  QTest::newRow("time-outs") << 1 << TLog{"open 3", "line 3", "timeouts 3"};
  QTest::newRow("event mask") << 2 << TLog{"open 3", "line 3", "timeouts 3", "mask 3"};
}

void TLinkStatusTest::configurationFailureShowsTheDialogThenTheStatus() {
  QFETCH(int, failingStep);
  QFETCH(TLog, calls);
  TFixture f;
  f.Platform.Present = {3};
  (failingStep == 0 ? f.Platform.FailLineSettings : failingStep == 1 ? f.Platform.FailTimeouts : f.Platform.FailEventMask) =
      true;
  f.Link.SelectPort(3);
  QCOMPARE(f.Platform.Calls, calls);
  QCOMPARE(f.Outputs.Errors, TLog{"Initialisierungsfehler an COM3!"});
  // The port stays open with what took effect, and the status says so after the dialog.
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.LastFailure(), TPortFailure::None);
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
  f.Platform.Present = {3, 4};
  f.Link.SelectPort(3);
  f.Outputs.Clear();
  f.Platform.Calls.clear();
  f.Link.SelectPort(3);
  QCOMPARE(f.Platform.Calls, (TLog{"close 3", "open 3", "line 3", "timeouts 3", "mask 3"}));
  QCOMPARE(f.Outputs.Statuses, (TLog{"Kein COM-Port belegt!", "COM3 bereit!"}));
  // Another port: only the new one stays open.
  f.Link.SelectPort(4);
  QCOMPARE(f.Link.PortNumber(), 4);
  QCOMPARE(f.Platform.OpenCount(), 1);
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

QTEST_APPLESS_MAIN(TLinkStatusTest)
#include "tst_linkstatus.moc"
