// The port connection on a scripted platform: open, configure, close, probe and the status line.
#include <QtTest>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/Commands.h"
#include "link/LinkController.h"
#include "ports/LineSettings.h"

using TLog = std::vector<std::string>;

namespace {

// Starts unconnected, so a test can script Present and the failures before SelectPort. The outputs
// are not cleared on the way, so their log also holds the messages of connecting.
struct TFixture {
  TFakeSerialPlatform Platform;
  TRecordingOutputs Outputs;
  TLinkController Link{Platform, Outputs};
};

}  // namespace

// Works through TLinkController, so port calls on the platform can be checked together with the
// status, angle and error messages they cause. Some tests set the controller's fields directly to
// start from a chosen state.
class TPortsTest : public QObject {
  Q_OBJECT

 private slots:
  void fake_platform_keeps_a_port_exclusive();
  void opens_and_configures();
  void line_configuration_is_fixed_data();
  void line_configuration_is_fixed();
  void open_failures_data();
  void open_failures();
  void configuration_failures_data();
  void configuration_failures();
  void ticks_poll_while_the_error_is_shown();
  void reopening_closes_first();
  void invalid_port_closes_and_says_so_data();
  void invalid_port_closes_and_says_so();
  void close_forgets_the_angle_also_when_nothing_is_open();
  void probe_leaves_no_port_open_data();
  void probe_leaves_no_port_open();
  void probe_of_our_own_open_port_fails();
  void queued_bytes_without_a_port_is_zero();
};

// The tests on reopening and probing depend on this exclusiveness: if the fake allowed two opens
// of one port, a missing close would go unnoticed.
void TPortsTest::fake_platform_keeps_a_port_exclusive() {
  TFakeSerialPlatform platform;
  platform.Present = {3};
  const auto first = platform.Open(3);
  QVERIFY(first.Handle != InvalidPortHandle);
  QCOMPARE(platform.Open(3).Failure, TPortFailure::Busy);
  QCOMPARE(platform.Open(4).Failure, TPortFailure::NoDevice);
  platform.Close(first.Handle, false);
  QVERIFY(platform.Open(3).Handle != InvalidPortHandle);
  QVERIFY_THROWS_EXCEPTION(std::logic_error, platform.Write(first.Handle, TBytes{1}));
}

void TPortsTest::opens_and_configures() {
  TFixture f;
  f.Platform.Present = {3};
  // A stale angle, planted so that its reset to -1 by SelectPort can be seen.
  f.Link.ServoWinkel = 77;
  f.Link.SelectPort(3);
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.ComPortNr, 3);
  QCOMPARE(f.Link.StatusText, std::string("COM3 bereit!"));
  QCOMPARE(f.Link.LastFailure, TPortFailure::None);
  QCOMPARE(f.Platform.Calls, (TLog{"open 3", "line 3", "timeouts 3", "mask 3"}));
  // Selecting a port goes through the closing messages first, even with nothing open, and only
  // then reports the new port.
  QCOMPARE(f.Outputs.Log, (TLog{"status: Kein COM-Port belegt!", "angle: Servowinkel: ???", "repaint",
                                "status: COM3 bereit!"}));
  QCOMPARE(f.Link.ServoWinkel, -1);
  QVERIFY(f.Outputs.Errors.empty());
}

void TPortsTest::line_configuration_is_fixed_data() {
  QTest::addColumn<int>("baudIndex");
  QTest::addColumn<std::uint32_t>("baud");
  QTest::newRow("index 6: 9600") << 6 << std::uint32_t{9600};
  QTest::newRow("index 0: 110") << 0 << std::uint32_t{110};
  QTest::newRow("index 14: 256000") << 14 << std::uint32_t{256000};
  // The first index past the table; it must give 9600 rather than read beyond the end.
  QTest::newRow("index 15 falls back to 9600") << 15 << std::uint32_t{9600};
  QTest::newRow("index 255 falls back to 9600") << 255 << std::uint32_t{9600};
}

void TPortsTest::line_configuration_is_fixed() {
  QFETCH(int, baudIndex);
  QFETCH(std::uint32_t, baud);
  TFixture f;
  f.Platform.Present = {3};
  // Has to be set before SelectPort, because the line is configured during the open.
  f.Link.BaudIndex = static_cast<std::uint8_t>(baudIndex);
  f.Link.SelectPort(3);
  const TLineSettings s = *f.Platform.LastLineSettings;
  QCOMPARE(s.BaudRate, baud);
  QCOMPARE(s.ByteSize, 8);
  QCOMPARE(s.Parity, 0);
  QCOMPARE(s.StopBits, 0);
  QVERIFY(!s.DtrOn && !s.RtsOn && !s.CtsRtsHandshake && !s.XonXoff);
  QCOMPARE(s.XonChar, 0x11);
  QCOMPARE(s.XoffChar, 0x13);
  const TCommTimeouts t = *f.Platform.LastTimeouts;
  QCOMPARE(t.ReadIntervalTimeout, 3u);
  QCOMPARE(t.ReadTotalTimeoutMultiplier, 1u);
  QCOMPARE(t.ReadTotalTimeoutConstant, 10u);
  QCOMPARE(t.WriteTotalTimeoutMultiplier + t.WriteTotalTimeoutConstant, 0u);
  // Received characters are the sole event asked for; another flag in the mask would fail the
  // comparison.
  QCOMPARE(*f.Platform.LastEventMask, EvRxChar);
}

void TPortsTest::open_failures_data() {
  QTest::addColumn<TPortFailure>("cause");
  QTest::newRow("no such device") << TPortFailure::NoDevice;
  QTest::newRow("held by another program") << TPortFailure::Busy;
  QTest::newRow("no permission") << TPortFailure::NoPermission;
  QTest::newRow("not a serial device") << TPortFailure::NotSerial;
}

// The four causes share one status text and are told apart only by LastFailure. A failed open
// raises no error dialog, unlike a failed configuration.
void TPortsTest::open_failures() {
  QFETCH(TPortFailure, cause);
  TFixture f;
  f.Platform.Present = {7};
  // Port 7 is listed as present, but the scripted failure decides the outcome of the open.
  f.Platform.OpenFailures[7] = cause;
  f.Link.SelectPort(7);
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.StatusText, std::string("COM7 nicht verfügbar!"));
  QCOMPARE(f.Link.LastFailure, cause);
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM7 nicht verfügbar!"));
  QVERIFY(f.Outputs.Errors.empty());
  // Nothing may follow the failed open: no configuration, and no close since there is no handle.
  QCOMPARE(f.Platform.Calls, TLog{"open 7"});
  // A tick after the failure must not write, as no port is open.
  f.Link.PollTick();
  QVERIFY(f.Platform.Written.empty());
}

// The number picks the step that fails: 0 line settings, 1 time-outs, 2 event mask. The expected
// calls end with that step, so the later ones are not tried.
void TPortsTest::configuration_failures_data() {
  QTest::addColumn<int>("failingStep");
  QTest::addColumn<TLog>("calls");
  QTest::newRow("line settings") << 0 << TLog{"open 3", "line 3"};
  QTest::newRow("time-outs") << 1 << TLog{"open 3", "line 3", "timeouts 3"};
  QTest::newRow("event mask") << 2 << TLog{"open 3", "line 3", "timeouts 3", "mask 3"};
}

void TPortsTest::configuration_failures() {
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
  QCOMPARE(f.Outputs.Log.back(), std::string("status: COM3 bereit!"));
  // The error comes directly before the final status, so the entry before the last is checked.
  QCOMPARE(f.Outputs.Log[f.Outputs.Log.size() - 2], std::string("error: Initialisierungsfehler an COM3!"));
}

// Covers ticks arriving while the error dialog is up, in the middle of SelectPort. The port is
// already open then, so polls go out, although the status still shows the text from the closing
// step.
void TPortsTest::ticks_poll_while_the_error_is_shown() {
  TFixture f;
  f.Platform.Present = {3};
  f.Platform.FailTimeouts = true;
  // Must be installed before SelectPort, which calls it from within. It captures f by reference,
  // and f outlives the call.
  f.Outputs.DuringError = [&] {
    // A failing QCOMPARE leaves just the lambda, not the test; the failure is recorded all the
    // same.
    QCOMPARE(f.Outputs.Statuses.back(), std::string("Kein COM-Port belegt!"));
    f.Link.PollTick();
    f.Link.PollTick();
  };
  f.Link.SelectPort(3);
  // One status request for each of the two ticks made during the dialog, and none from SelectPort
  // itself.
  QCOMPARE(f.Platform.Written, (std::vector<TBytes>{{0xC0, 0x2A, 0x2A, 0xC0}, {0xC0, 0x2A, 0x2A, 0xC0}}));
  QCOMPARE(f.Outputs.Statuses.back(), std::string("COM3 bereit!"));
}

// Ports are exclusive, so opening 3 again before closing it would fail with Busy. The status
// passes through "no port" on the way for the same reason.
void TPortsTest::reopening_closes_first() {
  TFixture f;
  f.Platform.Present = {3, 4};
  f.Link.SelectPort(3);
  f.Outputs.Clear();
  f.Platform.Calls.clear();
  f.Link.SelectPort(3);
  QCOMPARE(f.Platform.Calls, (TLog{"close 3", "open 3", "line 3", "timeouts 3", "mask 3"}));
  QCOMPARE(f.Outputs.Statuses, (TLog{"Kein COM-Port belegt!", "COM3 bereit!"}));
  f.Link.SelectPort(4);
  QCOMPARE(f.Link.ComPortNr, 4);
  // Changing from 3 to 4 must also release 3; a count of 2 would mean a leaked handle.
  QCOMPARE(f.Platform.OpenCount(), 1);
}

// Numbers below and above the valid range are treated like 0: the open port is closed, no new one
// is tried, and ComPortNr becomes 0 instead of keeping n.
void TPortsTest::invalid_port_closes_and_says_so_data() {
  QTest::addColumn<int>("n");
  QTest::newRow("0: none selected") << 0;
  QTest::newRow("256") << 256;
  QTest::newRow("negative") << -3;
}

void TPortsTest::invalid_port_closes_and_says_so() {
  QFETCH(int, n);
  TFixture f;
  f.Platform.Present = {3};
  f.Link.SelectPort(3);
  // Gives the controller an angle of 80 first, so that forgetting it is a visible change.
  f.Platform.Receive(EncodeFrame(TBytes{CmdStatus, 80}));
  f.Link.PollTick();
  f.Outputs.Clear();
  f.Link.SelectPort(n);
  QVERIFY(!f.Link.IsPortOpen());
  QCOMPARE(f.Link.ComPortNr, 0);
  QCOMPARE(f.Link.ServoWinkel, -1);
  // The label no longer names a port that is closed, nor an angle from it.
  QCOMPARE(f.Outputs.Log, (TLog{"status: Kein COM-Port belegt!", "angle: Servowinkel: ???", "repaint"}));
}

// Closing with nothing open still resets the angle and shows the label again, but leaves the
// status text alone and makes no platform call.
void TPortsTest::close_forgets_the_angle_also_when_nothing_is_open() {
  TFixture f;
  f.Link.ServoWinkel = 90;
  f.Link.StatusText = "COM3 bereit!";
  f.Link.CloseComPort();
  QCOMPARE(f.Link.ServoWinkel, -1);
  QCOMPARE(f.Link.StatusText, std::string("COM3 bereit!"));
  QCOMPARE(f.Outputs.Log, (TLog{"status: COM3 bereit!", "angle: Servowinkel: ???", "repaint"}));
  QVERIFY(f.Platform.Calls.empty());
}

// Columns are filled in the order they were added, so the values of a row must keep to present,
// failLine, ok, cause, calls.
void TPortsTest::probe_leaves_no_port_open_data() {
  QTest::addColumn<bool>("present");
  QTest::addColumn<bool>("failLine");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<TPortFailure>("cause");
  QTest::addColumn<TLog>("calls");
  QTest::newRow("usable") << true << false << true << TPortFailure::None
                          << TLog{"open 5", "line 5", "timeouts 5", "mask 5", "close+restore 5"};
  QTest::newRow("rejects the line settings") << true << true << false << TPortFailure::NotSerial
                                             << TLog{"open 5", "line 5", "close+restore 5"};
  QTest::newRow("missing") << false << false << false << TPortFailure::NoDevice << TLog{"open 5"};
}

void TPortsTest::probe_leaves_no_port_open() {
  QFETCH(bool, present);
  QFETCH(bool, failLine);
  QFETCH(bool, ok);
  QFETCH(TPortFailure, cause);
  QFETCH(TLog, calls);
  TFixture f;
  if (present) f.Platform.Present = {5};
  f.Platform.FailLineSettings = failLine;
  const TProbeResult probe = f.Link.ProbeComPort(5);
  QCOMPARE(probe.Ok, ok);
  QCOMPARE(probe.Failure, cause);
  QCOMPARE(f.Platform.Calls, calls);
  QCOMPARE(f.Platform.OpenCount(), 0);
  QCOMPARE(f.Link.ComPortNr, 0);
  // A probe is silent: it may not touch the status, the angle or the error dialog, whatever its
  // result.
  QVERIFY(f.Outputs.Log.empty());
}

// Probing the port in use must fail without disturbing it: the connection stays open and keeps its
// number.
void TPortsTest::probe_of_our_own_open_port_fails() {
  TFixture f;
  f.Platform.Present = {3};
  f.Link.SelectPort(3);
  const TProbeResult probe = f.Link.ProbeComPort(3);
  QVERIFY(!probe);
  QCOMPARE(probe.Failure, TPortFailure::Busy);
  QVERIFY(f.Link.IsPortOpen());
  QCOMPARE(f.Link.ComPortNr, 3);
}

// Bytes waiting on the platform do not count until a port is open, so the ten queued here are
// reported as 0.
void TPortsTest::queued_bytes_without_a_port_is_zero() {
  TFixture f;
  f.Platform.Receive(TBytes(10, 1));
  QCOMPARE(f.Link.QueuedBytes(), std::size_t{0});
}

// No application object is created, so nothing here may rely on an event loop; ticks are called by
// hand.
QTEST_APPLESS_MAIN(TPortsTest)
#include "tst_ports.moc"
