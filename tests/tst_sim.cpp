// The simulated servo controller that stands in for the real one, and its server on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QtTest>

#include "fixtures/WaitUntil.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "sim/SimServer.h"
#include "sim/SimulatedController.h"

Q_DECLARE_METATYPE(TBytes)

namespace {

TBytes Command(std::uint8_t command) { return EncodeFrame(TBytes{command}); }

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The payload of every good frame in bytes, in order.
std::vector<TBytes> Payloads(const TBytes& bytes) {
  std::vector<TBytes> payloads;
  TFrameDecoder decoder;
  for (const std::uint8_t b : bytes)
    decoder.DecodeByte(b, [&](std::span<const std::uint8_t> buffer) {
      if (const auto payload = CheckFrame(buffer)) payloads.emplace_back(payload->begin(), payload->end());
    });
  return payloads;
}

// A pseudo-terminal whose slave side the test reads and writes as the tool would, raw.
struct TPtyPair {
  int Master = -1;
  int Slave = -1;
  TPtyPair() {
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&Master, &Slave, nullptr, &raw, nullptr) != 0) qFatal("openpty failed");
    ::fcntl(Slave, F_SETFL, ::fcntl(Slave, F_GETFL) | O_NONBLOCK);
  }
  ~TPtyPair() {
    if (Slave >= 0) ::close(Slave);
  }
  TBytes ReadSlave() {
    TBytes got;
    std::array<std::uint8_t, 4096> area;
    for (;;) {
      const ssize_t n = ::read(Slave, area.data(), area.size());
      if (n <= 0) return got;
      got.insert(got.end(), area.begin(), area.begin() + n);
    }
  }
};

}  // namespace

class TSimTest : public QObject {
  Q_OBJECT

 private slots:
  void commands_data();
  void commands();
  void angleStaysWithinAByte_data();
  void angleStaysWithinAByte();
  void statusReplyCarriesEveryAngle();
  void requestSplitAtEveryOffsetIsAnsweredOnce();
  void framesKeepTheirWireBytes();
  void silentControllerStillObeys();
  void serverAnswersOnThePty();
  void serverFloodNeverBlocks();
  void serverHangUpReachesTheSlave();
};

void TSimTest::commands_data() {
  QTest::addColumn<TBytes>("in");
  QTest::addColumn<int>("angle");
  QTest::addColumn<std::vector<TBytes>>("replies");

  QTest::newRow("* answered with the angle") << Command(CmdStatus) << 80 << std::vector<TBytes>{{0x2A, 80}};
  QTest::newRow("+ raises by 1") << Command(CmdPlus) << 81 << std::vector<TBytes>{};
  QTest::newRow(", lowers by 1") << Command(CmdMinus) << 79 << std::vector<TBytes>{};
  QTest::newRow("( sets 75") << Command(CmdDefault0212) << 75 << std::vector<TBytes>{};
  QTest::newRow(") sets 90") << Command(CmdDefault2040) << 90 << std::vector<TBytes>{};
  QTest::newRow("- (0x2D) is no command") << Command(0x2D) << 80 << std::vector<TBytes>{};
  QTest::newRow("+ then * answers the new angle")
      << Concat({Command(CmdPlus), Command(CmdPlus), Command(CmdStatus)}) << 82 << std::vector<TBytes>{{0x2A, 82}};
  QTest::newRow("two requests, two replies")
      << Concat({Command(CmdStatus), Command(CmdMinus), Command(CmdStatus)}) << 79
      << std::vector<TBytes>{{0x2A, 80}, {0x2A, 79}};
  QTest::newRow("bad checksum ignored") << TBytes{0xC0, 0x2B, 0x2C, 0xC0} << 80 << std::vector<TBytes>{};
  QTest::newRow("two-byte payload ignored") << EncodeFrame(TBytes{0x2A, 0x2A}) << 80 << std::vector<TBytes>{};
  QTest::newRow("status reply payload ignored") << EncodeFrame(TBytes{0x2A, 0x10}) << 80 << std::vector<TBytes>{};
  QTest::newRow("garbage before the first END does not spoil the frame")
      << Concat({TBytes{0x55, 0xDB, 0x01}, Command(CmdPlus)}) << 81 << std::vector<TBytes>{};
  QTest::newRow("no END, no command") << TBytes{0xC0, 0x2B, 0x2B} << 80 << std::vector<TBytes>{};
}

void TSimTest::commands() {
  QFETCH(TBytes, in);
  QFETCH(int, angle);
  QFETCH(std::vector<TBytes>, replies);
  TSimulatedController sim;
  const TBytes out = sim.Receive(in);
  QCOMPARE(sim.Angle, angle);
  QCOMPARE(Payloads(out), replies);
}

void TSimTest::angleStaysWithinAByte_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<std::uint8_t>("command");
  QTest::addColumn<int>("angle");
  QTest::newRow("+ at 255 stays") << 255 << CmdPlus << 255;
  QTest::newRow("+ at 254 reaches 255") << 254 << CmdPlus << 255;
  QTest::newRow(", at 0 stays") << 0 << CmdMinus << 0;
  QTest::newRow(", at 1 reaches 0") << 1 << CmdMinus << 0;
}

void TSimTest::angleStaysWithinAByte() {
  QFETCH(int, start);
  QFETCH(std::uint8_t, command);
  QFETCH(int, angle);
  TSimulatedController sim;
  sim.Angle = start;
  sim.Receive(Command(command));
  QCOMPARE(sim.Angle, angle);
}

void TSimTest::statusReplyCarriesEveryAngle() {
  for (int a = 0; a <= 255; ++a) {
    TSimulatedController sim;
    sim.Angle = a;
    const TBytes reply = sim.Receive(Command(CmdStatus));
    QCOMPARE(reply, TSimulatedController::StatusReply(a));
    QCOMPARE(Payloads(reply), (std::vector<TBytes>{{0x2A, static_cast<std::uint8_t>(a)}}));
  }
  QCOMPARE(TSimulatedController::StatusReply(80), (TBytes{0xC0, 0x2A, 0x50, 0x7A, 0xC0}));
}

void TSimTest::requestSplitAtEveryOffsetIsAnsweredOnce() {
  const TBytes request = Command(CmdStatus);
  for (std::size_t cut = 0; cut <= request.size(); ++cut) {
    TSimulatedController sim;
    TBytes out = sim.Receive(std::span(request).first(cut));
    const TBytes rest = sim.Receive(std::span(request).subspan(cut));
    out.insert(out.end(), rest.begin(), rest.end());
    QCOMPARE(Payloads(out).size(), std::size_t{1});
  }
}

void TSimTest::framesKeepTheirWireBytes() {
  TSimulatedController sim;
  sim.Receive(TBytes{0xC0, 0x2A, 0x2A, 0xC0, 0x2B, 0x2B, 0xC0, 0xC0, 0xDB, 0xDC, 0xDB, 0xDC, 0xC0, 0x2B, 0x2C, 0xC0});
  const std::vector<TBytes> expected{
      {0xC0, 0x2A, 0x2A, 0xC0},
      {0xC0, 0x2B, 0x2B, 0xC0},  // the previous closing END opens it
      {0xC0, 0xDB, 0xDC, 0xDB, 0xDC, 0xC0},
      {0xC0, 0x2B, 0x2C, 0xC0},  // bad checksum, still received
  };
  QCOMPARE(sim.Frames, expected);
}

void TSimTest::silentControllerStillObeys() {
  TSimulatedController sim;
  sim.Silent = true;
  QVERIFY(sim.Receive(Concat({Command(CmdStatus), Command(CmdPlus), Command(CmdStatus)})).empty());
  QCOMPARE(sim.Angle, 81);
  QCOMPARE(sim.Frames.size(), std::size_t{3});
}

void TSimTest::serverAnswersOnThePty() {
  TPtyPair pty;
  TSimServer server(pty.Master);
  const TBytes request = Command(CmdStatus);
  QCOMPARE(::write(pty.Slave, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  WaitUntil([&] {
    server.Pump();
    return !server.Controller.Frames.empty();
  });
  TBytes got;
  WaitUntil([&] {
    got = Concat({got, pty.ReadSlave()});
    return got.size() >= 5;
  });
  QCOMPARE(got, TSimulatedController::StatusReply(80));
}

void TSimTest::serverFloodNeverBlocks() {
  TPtyPair pty;
  TSimServer server(pty.Master);
  // A blocking master would stall the test's thread on a full line instead of keeping the rest pending.
  QVERIFY(::fcntl(server.Fd(), F_GETFL) & O_NONBLOCK);
  const TBytes flood(1 << 20, 0x55);
  server.SendRaw(flood);
  server.Pump();
  // Nobody reads the slave: most of it waits, nothing is lost.
  QVERIFY(server.PendingBytes() > 0);
  std::size_t received = 0;
  WaitUntil([&] {
    server.Pump();
    received += pty.ReadSlave().size();
    return received == flood.size();
  });
  QCOMPARE(server.PendingBytes(), std::size_t{0});
}

void TSimTest::serverHangUpReachesTheSlave() {
  TPtyPair pty;
  TSimServer server(pty.Master);
  server.HangUp();
  QVERIFY(server.IsHungUp());
  pollfd p{pty.Slave, POLLIN, 0};
  QCOMPARE(::poll(&p, 1, 0), 1);
  QVERIFY(p.revents & POLLHUP);
  // Nothing goes out on a closed line, and it does not fail.
  server.SendRaw(Command(CmdStatus));
  server.Pump();
}

QTEST_GUILESS_MAIN(TSimTest)
#include "tst_sim.moc"
