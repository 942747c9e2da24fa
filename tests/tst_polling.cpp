// Commands and polling on a scripted platform: the status request, its replies, the angle they carry.
#include <QtTest>

#include "fakes/FakeSerialPlatform.h"
#include "fakes/RecordingOutputs.h"
#include "link/Commands.h"
#include "link/AdapterFollower.h"
#include "link/LinkController.h"
#include "link/PollClock.h"

// Drives TLinkController through a scripted serial platform and recording outputs, then checks the
// bytes written, the reads asked for and the texts shown. A test queues wire bytes with Receive,
// calls PollTick by hand and compares the records, so no real port or timer takes part. While the
// port works, a tick reads first and then sends a status request, so an answer is seen one tick
// after its request at the earliest. A slot ending in _data fills a table, and Qt Test runs the
// slot of the same name once per row.
Q_DECLARE_METATYPE(TBytes)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

// Builds replies with EncodeFrame, so these tests check decoding against that encoder. Where the
// exact bytes matter, as in StatusRequest and the button frames, they are spelled out by hand.
TBytes Reply(std::initializer_list<std::uint8_t> payload) { return EncodeFrame(TBytes(payload)); }

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A frame is 0xC0, payload, checksum, 0xC0. For a one-byte payload the checksum equals that byte,
// hence 0x2A twice.
const TBytes StatusRequest{0xC0, 0x2A, 0x2A, 0xC0};

// A controller connected to COM3 on a fake platform, outputs recorded from then on.
struct TConnected {
  TFakeSerialPlatform Platform;
  TRecordingOutputs Outputs;
  // Must stay below Platform and Outputs: members are built in declaration order and destroyed in
  // reverse, so both exist for as long as Link does.
  TLinkController Link{Platform, Outputs};
  // Present has to be set before SelectPort, or the open finds no device. Clearing the outputs
  // drops the messages of connecting, so a test may compare the whole log.
  TConnected() {
    Platform.Present = {3};
    Link.SelectPort(3);
    Outputs.Clear();
  }
};

}  // namespace

class TPollingTest : public QObject {
  Q_OBJECT

 private slots:
  void nothingGoesOutWithoutAPort();
  void buttonsSendTheirFrames_data();
  void buttonsSendTheirFrames();
  void tickReadsThenPolls();
  void replies_data();
  void replies();
  void twoRepliesInOneReadRepaintTwice();
  void sameAngleStillRepaints();
  void readIsSizedToTheQueue_data();
  void readIsSizedToTheQueue();
  void failedQueryOrReadReadsNothing();
  void failedWriteIsNotReported();
  void deviceGoneClosesThePort_data();
  void deviceGoneClosesThePort();
  void limitsAreTimesOnThePollClock_data();
  void limitsAreTimesOnThePollClock();
  void silentControllerLosesItsAngleOnce();
  void replyAfterSilenceShowsTheAngleAgain();
  void decoderKeepsAPartialFrameAcrossReconnects();
};

// Without a port a tick does not even issue the empty read that an open port gets, and the angle
// keeps its "none" value of -1.
void TPollingTest::nothingGoesOutWithoutAPort() {
  TFakeSerialPlatform platform;
  TRecordingOutputs outputs;
  TLinkController link(platform, outputs);
  link.SendCommand(CmdPlus);
  link.PollTick();
  QVERIFY(platform.Written.empty());
  QVERIFY(platform.ReadRequests.empty());
  QVERIFY(outputs.Log.empty());
  QCOMPARE(link.Angle(), -1);
}

void TPollingTest::buttonsSendTheirFrames_data() {
  QTest::addColumn<std::uint8_t>("command");
  QTest::addColumn<TBytes>("frame");
  QTest::newRow("Default-Einstellung 0212") << CmdDefault0212 << TBytes{0xC0, 0x28, 0x28, 0xC0};
  QTest::newRow("Default-Einstellung 2040") << CmdDefault2040 << TBytes{0xC0, 0x29, 0x29, 0xC0};
  QTest::newRow("plus") << CmdPlus << TBytes{0xC0, 0x2B, 0x2B, 0xC0};
  QTest::newRow("minus sends 2C, not 2D") << CmdMinus << TBytes{0xC0, 0x2C, 0x2C, 0xC0};
}

void TPollingTest::buttonsSendTheirFrames() {
  // QFETCH finds a column by name at run time, so name and type must match the addColumn call
  // exactly.
  QFETCH(std::uint8_t, command);
  QFETCH(TBytes, frame);
  TConnected c;
  c.Link.SendCommand(command);
  QCOMPARE(c.Platform.Written, std::vector<TBytes>{frame});
  // A command neither waits for nor reads a reply.
  QVERIFY(c.Platform.ReadRequests.empty());
}

// The first tick finds nothing to read and polls. The reply queued after it is picked up by the
// second tick, which then polls again, making two writes.
void TPollingTest::tickReadsThenPolls() {
  TConnected c;
  c.Link.PollTick();
  QCOMPARE(c.Platform.ReadRequests, std::vector<std::size_t>{0});  // a request of 0 is issued too
  QCOMPARE(c.Platform.Written, std::vector<TBytes>{StatusRequest});
  c.Platform.Receive(Reply({0x2A, 80}));
  c.Link.PollTick();
  QCOMPARE(c.Outputs.Angles, std::vector<std::string>{"Servowinkel: 80° - 130°"});
  QCOMPARE(c.Platform.Written.size(), std::size_t{2});
}

void TPollingTest::replies_data() {
  QTest::addColumn<TBytes>("wire");
  QTest::addColumn<int>("angle");
  QTest::addColumn<QString>("text");
  QTest::newRow("80") << Reply({0x2A, 80}) << 80 << "Servowinkel: 80° - 130°";
  QTest::newRow("200, beyond the drawing") << Reply({0x2A, 200}) << 200 << "Servowinkel: 200° - 250°";
  QTest::newRow("0") << Reply({0x2A, 0}) << 0 << "Servowinkel: 0° - 50°";
  // The upper figure is the angle plus 50 and does not wrap at a byte: 255 gives 305, not 49.
  QTest::newRow("255") << Reply({0x2A, 255}) << 255 << "Servowinkel: 255° - 305°";
  QTest::newRow("extra bytes ignored") << Reply({0x2A, 0x48, 0, 0}) << 72 << "Servowinkel: 72° - 122°";
  // The angle byte 192 equals the frame delimiter 0xC0, so it has to travel in escaped form and
  // come back as 192.
  QTest::newRow("angle C0 stuffed") << Reply({0x2A, 0xC0}) << 192 << "Servowinkel: 192° - 242°";
  // These are the same bytes as the status request, so an echoed request must not count as an
  // answer.
  QTest::newRow("'*' alone ignored") << Reply({0x2A}) << -1 << "";
  // The right checksum for 0x2A and 80 (0x50) is 0x7A; one off must discard the frame.
  QTest::newRow("wrong checksum ignored") << TBytes{0xC0, 0x2A, 80, 0x7B, 0xC0} << -1 << "";
  QTest::newRow("other first byte ignored") << Reply({0x2B, 80}) << -1 << "";
  QTest::newRow("empty payload ignored") << TBytes{0xC0, 0x00, 0xC0} << -1 << "";
}

void TPollingTest::replies() {
  QFETCH(TBytes, wire);
  QFETCH(int, angle);
  QFETCH(QString, text);
  TConnected c;
  c.Platform.Receive(wire);
  c.Link.PollTick();
  QCOMPARE(c.Link.Angle(), angle);
  // Rows without a text are replies to be ignored: neither label nor repaint may follow.
  if (text.isEmpty()) {
    QVERIFY(c.Outputs.Log.empty());
  } else {
    QCOMPARE(c.Outputs.Log, (std::vector<std::string>{"angle: " + text.toStdString(), "repaint"}));
  }
}

// Both frames arrive in one read and are handled in order, so 70 is shown before 75 replaces it.
// Merging them into one repaint would fail here.
void TPollingTest::twoRepliesInOneReadRepaintTwice() {
  TConnected c;
  c.Platform.Receive(Concat({Reply({0x2A, 70}), Reply({0x2A, 75})}));
  c.Link.PollTick();
  QCOMPARE(c.Link.Angle(), 75);
  QCOMPARE(c.Outputs.Angles, (std::vector<std::string>{"Servowinkel: 70° - 120°", "Servowinkel: 75° - 125°"}));
  QCOMPARE(c.Outputs.Repaints, 2);
}

void TPollingTest::sameAngleStillRepaints() {
  TConnected c;
  for (int i = 0; i < 3; ++i) {
    c.Platform.Receive(Reply({0x2A, 90}));
    c.Link.PollTick();
  }
  QCOMPARE(c.Outputs.Repaints, 3);
  QCOMPARE(c.Outputs.Angles.size(), std::size_t{3});
}

// Up to 65,536 queued bytes are asked for in one read; beyond that a tick takes 65,520 and leaves
// the rest. So 200,000 bytes need three reads of 65,520, which is 196,560, and a last one of
// 3,440.
void TPollingTest::readIsSizedToTheQueue_data() {
  QTest::addColumn<std::size_t>("queued");
  QTest::addColumn<std::vector<std::size_t>>("requests");
  QTest::newRow("nothing waiting") << std::size_t{0} << std::vector<std::size_t>{0, 0};
  QTest::newRow("65,535 whole") << std::size_t{65535} << std::vector<std::size_t>{65535, 0};
  QTest::newRow("65,536 whole") << std::size_t{65536} << std::vector<std::size_t>{65536, 0};
  QTest::newRow("65,537: 65,520 now, the rest later") << std::size_t{65537} << std::vector<std::size_t>{65520, 17};
  QTest::newRow("200,000 in pieces")
      << std::size_t{200000} << std::vector<std::size_t>{65520, 65520, 65520, 3440};
}

void TPollingTest::readIsSizedToTheQueue() {
  QFETCH(std::size_t, queued);
  QFETCH(std::vector<std::size_t>, requests);
  TConnected c;
  // The filler 0x55 is no delimiter, so no frame forms and only the read sizes matter.
  c.Platform.Receive(TBytes(queued, 0x55));
  // One tick per expected request, since a tick issues a single read.
  for (std::size_t i = 0; i < requests.size(); ++i) c.Link.PollTick();
  QCOMPARE(c.Platform.ReadRequests, requests);
  QVERIFY(c.Platform.Incoming.empty());
}

void TPollingTest::failedQueryOrReadReadsNothing() {
  TConnected c;
  c.Platform.Receive(Reply({0x2A, 80}));
  c.Platform.QueuedStatus = TIoStatus::Failed;
  c.Link.PollTick();
  // A failed queue query counts as zero bytes waiting, and the read of 0 is still issued.
  QCOMPARE(c.Platform.ReadRequests, std::vector<std::size_t>{0});
  c.Platform.QueuedStatus.reset();
  c.Platform.ReadStatus = TIoStatus::Failed;
  c.Link.PollTick();
  QCOMPARE(c.Link.Angle(), -1);
  QVERIFY(c.Link.IsPortOpen());
  QCOMPARE(c.Platform.Written.size(), std::size_t{2});  // the polls go on
}

// A lost write leaves no trace in the outputs and does not close the port; only TIoStatus::Gone on
// a query or read is shown to do that.
void TPollingTest::failedWriteIsNotReported() {
  TConnected c;
  c.Platform.FailWrite = true;
  c.Link.SendCommand(CmdPlus);
  c.Link.PollTick();
  QVERIFY(c.Outputs.Log.empty());
  QVERIFY(c.Link.IsPortOpen());
}

void TPollingTest::deviceGoneClosesThePort_data() {
  QTest::addColumn<bool>("queryNoticesIt");
  QTest::newRow("queue query reports it") << true;
  QTest::newRow("read reports it") << false;
}

void TPollingTest::deviceGoneClosesThePort() {
  QFETCH(bool, queryNoticesIt);
  TConnected c;
  // An angle has to be on show first, or its loss could not be seen.
  c.Platform.Receive(Reply({0x2A, 80}));
  c.Link.PollTick();
  c.Outputs.Clear();
  const std::size_t polls = c.Platform.Written.size();
  (queryNoticesIt ? c.Platform.QueuedStatus : c.Platform.ReadStatus) = TIoStatus::Gone;
  c.Link.PollTick();
  QVERIFY(!c.Link.IsPortOpen());
  QCOMPARE(c.Link.Angle(), -1);
  QCOMPARE(c.Link.LastFailure(), TPortFailure::Gone);
  QCOMPARE(c.Link.Status(), std::string("COM3 nicht verfügbar!"));
  QCOMPARE(c.Outputs.Log, (std::vector<std::string>{"status: COM3 nicht verfügbar!", "angle: Servowinkel: ???", "repaint"}));
  QCOMPARE(c.Platform.Written.size(), polls);  // no poll into a dead port
  // A further tick finds the port closed and must not announce the loss again.
  c.Link.PollTick();
  QCOMPARE(c.Outputs.Log.size(), std::size_t{3});
}

// A limit counted in ticks lasts at least its time, and one tick fewer would not.
void TPollingTest::limitsAreTimesOnThePollClock_data() {
  using std::chrono::milliseconds;
  QTest::addColumn<milliseconds>("time");
  QTest::addColumn<int>("ticks");
  QTest::newRow("no time, no tick") << milliseconds{0} << 0;
  QTest::newRow("less than a period: a whole tick") << milliseconds{1} << 1;
  QTest::newRow("one period") << milliseconds{PollPeriod} << 1;
  QTest::newRow("a moment over: the next tick") << PollPeriod + milliseconds{1} << 2;
  QTest::newRow("the silence limit") << milliseconds{TLinkController::SilenceLimit} << TLinkController::SilentTickLimit;
  QTest::newRow("the lost port's retries")
      << milliseconds{TAdapterFollower::LostPortRetryTime} << TAdapterFollower::LostPortTries;
}

void TPollingTest::limitsAreTimesOnThePollClock() {
  QFETCH(std::chrono::milliseconds, time);
  QFETCH(int, ticks);
  // The tick count is the time divided by PollPeriod, rounded up: exactly one period gives 1, a
  // millisecond more gives 2.
  QCOMPARE(PollTicksIn(time), ticks);
  QVERIFY(ticks * PollPeriod >= time);
  // Zero ticks have no smaller count to compare with.
  if (ticks > 0) QVERIFY((ticks - 1) * PollPeriod < time);
}

void TPollingTest::silentControllerLosesItsAngleOnce() {
  TConnected c;
  c.Platform.Receive(Reply({0x2A, 80}));
  c.Link.PollTick();
  c.Outputs.Clear();
  // Runs SilentTickLimit - 1 ticks without a reply, the longest silence that still keeps the
  // angle. The single tick after the checks reaches the limit.
  for (int tick = 1; tick < TLinkController::SilentTickLimit; ++tick) c.Link.PollTick();
  QVERIFY(c.Outputs.Log.empty());
  QCOMPARE(c.Link.Angle(), 80);
  QVERIFY(!c.Link.IsControllerSilent());
  c.Link.PollTick();
  QCOMPARE(c.Link.Angle(), -1);
  QVERIFY(c.Link.IsControllerSilent());
  QCOMPARE(c.Outputs.Log, (std::vector<std::string>{"angle: Servowinkel: ???", "repaint"}));
  // Two more full limits of silence must add nothing to the log.
  for (int tick = 0; tick < 2 * TLinkController::SilentTickLimit; ++tick) c.Link.PollTick();
  QCOMPARE(c.Outputs.Log.size(), std::size_t{2});
  QCOMPARE(c.Outputs.Statuses.size(), std::size_t{0});  // the port is still open: the status stays
}

// Silence is also counted when no reply has come since connecting. One valid reply ends it.
void TPollingTest::replyAfterSilenceShowsTheAngleAgain() {
  TConnected c;
  for (int tick = 0; tick < 2 * TLinkController::SilentTickLimit; ++tick) c.Link.PollTick();
  QVERIFY(c.Link.IsControllerSilent());
  c.Platform.Receive(Reply({0x2A, 85}));
  c.Link.PollTick();
  QVERIFY(!c.Link.IsControllerSilent());
  QCOMPARE(c.Link.Angle(), 85);
  QCOMPARE(c.Outputs.Angles.back(), std::string("Servowinkel: 85° - 135°"));
}

// The frame C0 2A 50 7A C0 is split after its second byte, with a reselection of the port in
// between. Angle 80 appears only if the decoder still holds the first part, so selecting a port
// must not reset it.
void TPollingTest::decoderKeepsAPartialFrameAcrossReconnects() {
  TConnected c;
  c.Platform.Receive({0xC0, 0x2A});
  c.Link.PollTick();
  c.Link.SelectPort(3);
  c.Platform.Receive({80, 0x7A, 0xC0});
  c.Link.PollTick();
  QCOMPARE(c.Link.Angle(), 80);
}

// Supplies a main without an application object. The moc file below is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_APPLESS_MAIN(TPollingTest)
#include "tst_polling.moc"
