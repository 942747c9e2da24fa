// The port connection on a scripted platform: open, configure, close, probe, and a device that goes.
// A failed open or configuration and a reopen, with what the window is told of them, are in
// tst_linkstatus.
#include <QtTest>

#include "fakes/FakeSerialPlatform.h"
#include "ports/PortConnection.h"

using TLog = std::vector<std::string>;

namespace {

// A connection with nothing selected or opened. Port closes its descriptor through Platform when
// destroyed, so Platform must be declared first in order to be destroyed last.
struct TFixture {
  TFakeSerialPlatform Platform;
  TPortConnection Port{Platform};
};

}  // namespace

// Uses TPortConnection directly, without a controller. A test sets up the platform, then calls
// SetPortNumber and OpenComPort in that order, since the open takes its number from the
// connection.
class TPortConnectionTest : public QObject {
  Q_OBJECT

 private slots:
  void fakePlatformKeepsAPortExclusive();
  void opensAndConfigures();
  void lineConfigurationIsFixed_data();
  void lineConfigurationIsFixed();
  void probeLeavesNoPortOpen_data();
  void probeLeavesNoPortOpen();
  void probeOfOurOwnOpenPortFails();
  void queuedBytesWithoutAPortIsZero();
  void deviceGoneMarksThePortLost_data();
  void deviceGoneMarksThePortLost();
  void closeReleasesTheDescriptorOnDestruction();
};

// Checks the rules of the fake that the other tests lean on: one open per port, Busy for a second,
// NoDevice for a number not in Present.
void TPortConnectionTest::fakePlatformKeepsAPortExclusive() {
  TFakeSerialPlatform platform;
  platform.Present = {3};
  const auto first = platform.Open(3);
  QVERIFY(first.Handle != InvalidPortHandle);
  QCOMPARE(platform.Open(3).Failure, TPortFailure::Busy);
  QCOMPARE(platform.Open(4).Failure, TPortFailure::NoDevice);
  platform.Close(first.Handle, false);
  QVERIFY(platform.Open(3).Handle != InvalidPortHandle);
  // Port 3 is open again by now, yet the old handle is refused: a handle stands for one opening,
  // not for the port.
  QVERIFY_THROWS_EXCEPTION(std::logic_error, platform.Write(first.Handle, TBytes{1}));
}

void TPortConnectionTest::opensAndConfigures() {
  TFixture f;
  f.Platform.Present = {3};
  f.Port.SetPortNumber(3);
  QCOMPARE(f.Port.OpenComPort(), TOpenOutcome::Opened);
  QVERIFY(f.Port.IsPortOpen());
  QCOMPARE(f.Port.PortNumber(), 3);
  QCOMPARE(f.Port.Failure(), TPortFailure::None);
  // The log fixes the order of the steps as well as their presence: open, line settings,
  // time-outs, event mask.
  QCOMPARE(f.Platform.Calls, (TLog{"open 3", "line 3", "timeouts 3", "mask 3"}));
  f.Port.Write(TBytes{0xC0, 0x2B, 0x2B, 0xC0});
  // The inner parentheses keep the commas of the byte list from splitting the macro's arguments.
  QCOMPARE(f.Platform.Written, std::vector<TBytes>{TBytes({0xC0, 0x2B, 0x2B, 0xC0})});
}

// Indexes 14 and 15 sit on either side of the end of the baud table. Past it the rate falls back
// to 9600, the same as index 6.
void TPortConnectionTest::lineConfigurationIsFixed_data() {
  QTest::addColumn<int>("baudIndex");
  QTest::addColumn<std::uint32_t>("baud");
  QTest::newRow("index 6: 9600") << 6 << std::uint32_t{9600};
  QTest::newRow("index 0: 110") << 0 << std::uint32_t{110};
  QTest::newRow("index 14: 256000") << 14 << std::uint32_t{256000};
  QTest::newRow("index 15 falls back to 9600") << 15 << std::uint32_t{9600};
  QTest::newRow("index 255 falls back to 9600") << 255 << std::uint32_t{9600};
}

void TPortConnectionTest::lineConfigurationIsFixed() {
  QFETCH(int, baudIndex);
  QFETCH(std::uint32_t, baud);
  TFakeSerialPlatform platform;
  platform.Present = {3};
  TPortConnection port(platform, static_cast<std::uint8_t>(baudIndex));
  port.SetPortNumber(3);
  port.OpenComPort();
  // LastLineSettings can be read only because the open above got as far as configuring the line.
  const TLineSettings s = *platform.LastLineSettings;
  QCOMPARE(s.BaudRate, baud);
  QCOMPARE(s.ByteSize, 8);
  QCOMPARE(s.Parity, 0);
  QCOMPARE(s.StopBits, 0);
  QVERIFY(!s.DtrOn && !s.RtsOn && !s.CtsRtsHandshake && !s.XonXoff);
  QCOMPARE(s.XonChar, 0x11);
  QCOMPARE(s.XoffChar, 0x13);
  const TCommTimeouts t = *platform.LastTimeouts;
  // Read as the Win32 COMMTIMEOUTS fields of the same names, these let a read of n bytes take n *
  // 1 + 10 ms in all, so 26 ms for 16 bytes.
  QCOMPARE(t.ReadIntervalTimeout, 3u);
  QCOMPARE(t.ReadTotalTimeoutMultiplier, 1u);
  QCOMPARE(t.ReadTotalTimeoutConstant, 10u);
  QCOMPARE(t.WriteTotalTimeoutMultiplier + t.WriteTotalTimeoutConstant, 0u);
  QCOMPARE(*platform.LastEventMask, EvRxChar);
}

// Configuration stops at the first step that fails, but an opened port is still closed with
// restore. A missing port was never opened, so no close follows.
void TPortConnectionTest::probeLeavesNoPortOpen_data() {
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

void TPortConnectionTest::probeLeavesNoPortOpen() {
  QFETCH(bool, present);
  QFETCH(bool, failLine);
  QFETCH(bool, ok);
  QFETCH(TPortFailure, cause);
  QFETCH(TLog, calls);
  TFixture f;
  if (present) f.Platform.Present = {5};
  f.Platform.FailLineSettings = failLine;
  const TProbeResult probe = f.Port.ProbeComPort(5);
  QCOMPARE(probe.Ok, ok);
  QCOMPARE(probe.Failure, cause);
  QCOMPARE(f.Platform.Calls, calls);
  QCOMPARE(f.Platform.OpenCount(), 0);
  // The probe reports through its return value alone: the connection's own number and failure stay
  // as they were, even when the probe fails.
  QCOMPARE(f.Port.PortNumber(), 0);
  QCOMPARE(f.Port.Failure(), TPortFailure::None);
}

void TPortConnectionTest::probeOfOurOwnOpenPortFails() {
  TFixture f;
  f.Platform.Present = {3};
  f.Port.SetPortNumber(3);
  f.Port.OpenComPort();
  // Drops the calls of the real open, leaving just those of the probe to compare.
  f.Platform.Calls.clear();
  const TProbeResult probe = f.Port.ProbeComPort(3);
  QVERIFY(!probe);
  // The platform answers a second open with Busy; the connection is expected to tell its own hold
  // apart and report HeldHere.
  QCOMPARE(probe.Failure, TPortFailure::HeldHere);
  // The probe's open fails on the tool's own hold; the port in use is not closed, and still written to.
  QCOMPARE(f.Platform.Calls, TLog{"open 3"});
  QVERIFY(f.Port.IsPortOpen());
  QCOMPARE(f.Platform.OpenCount(), 1);
  QCOMPARE(f.Port.PortNumber(), 3);
  f.Port.Write(TBytes{0xC0, 0x2A, 0x2A, 0xC0});
  QCOMPARE(f.Platform.Written.size(), std::size_t{1});
}

// The platform does hold ten bytes, but without an open port the connection must report none of
// them.
void TPortConnectionTest::queuedBytesWithoutAPortIsZero() {
  TFixture f;
  f.Platform.Receive(TBytes(10, 1));
  QCOMPARE(f.Port.QueuedBytes(), std::size_t{0});
}

void TPortConnectionTest::deviceGoneMarksThePortLost_data() {
  QTest::addColumn<bool>("queryNoticesIt");
  QTest::newRow("queue query reports it") << true;
  QTest::newRow("read reports it") << false;
}

void TPortConnectionTest::deviceGoneMarksThePortLost() {
  QFETCH(bool, queryNoticesIt);
  TFixture f;
  f.Platform.Present = {3};
  f.Port.SetPortNumber(3);
  f.Port.OpenComPort();
  f.Platform.Receive(TBytes(4, 1));
  (queryNoticesIt ? f.Platform.QueuedStatus : f.Platform.ReadStatus) = TIoStatus::Gone;
  std::array<std::uint8_t, 16> area{};
  // The queue is queried before the read starts, so this one statement serves both rows. The
  // span's first(n) requires n to be at most the 16 bytes of area; four are queued.
  f.Port.Read(std::span(area).first(f.Port.QueuedBytes()));
  // The loss is only recorded here. Closing is left to the owner, as the controller does in
  // tst_polling.
  QVERIFY(f.Port.IsLost());
  QCOMPARE(f.Port.Failure(), TPortFailure::Gone);
  // The port stays open until it is closed; closing forgets the loss but not its cause.
  QVERIFY(f.Port.IsPortOpen());
  f.Port.CloseComPort();
  QVERIFY(!f.Port.IsLost());
  QCOMPARE(f.Port.Failure(), TPortFailure::Gone);
  QCOMPARE(f.Platform.OpenCount(), 0);
}

void TPortConnectionTest::closeReleasesTheDescriptorOnDestruction() {
  TFakeSerialPlatform platform;
  platform.Present = {3};
  {
    // The inner scope ends the connection while the platform still lives, so the count can be
    // checked afterwards. No CloseComPort is called: the destructor has to do it.
    TPortConnection port(platform);
    port.SetPortNumber(3);
    port.OpenComPort();
    QCOMPARE(platform.OpenCount(), 1);
  }
  QCOMPARE(platform.OpenCount(), 0);
}

// Runs the private slots in the order they are declared, without an application object.
QTEST_APPLESS_MAIN(TPortConnectionTest)
#include "tst_portconnection.moc"
