// A million poll cycles of the real link controller on the Linux serial port, against the
// simulated servo controller on the other side of a pseudo-terminal: memory must not grow, and
// the angle must still be shown at the end.
#include <malloc.h>
#include <pty.h>
#include <unistd.h>

#include <QtTest>
#include <fstream>
#include <string>

#include "link/Commands.h"
#include "link/LinkController.h"
#include "ports/linux/LinuxSerialPlatform.h"
#include "sim/SimServer.h"

namespace {

constexpr int PtyComNumber = 33;

// Keeps only the last texts: a recording of a million replies would itself be the growth.
class TLastOutputs : public TLinkOutputs {
 public:
  std::string Status;
  std::string Angle;
  long long Repaints = 0;
  int Errors = 0;
  void ShowStatus(const std::string& text) override { Status = text; }
  void ShowAngle(const std::string& text) override { Angle = text; }
  void RepaintBild() override { ++Repaints; }
  void ShowError(const std::string&) override { ++Errors; }
};

struct TMemory {
  std::size_t HeapInUse = 0;  // bytes handed out by malloc and not freed
  long ResidentKb = 0;        // VmRSS
};

TMemory MeasureMemory() {
  TMemory m;
  m.HeapInUse = mallinfo2().uordblks;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) m.ResidentKb = std::stol(line.substr(6));
  return m;
}

}  // namespace

class TSoakTest : public QObject {
  Q_OBJECT

 private slots:
  void millionTicksKeepMemoryFlat();
};

void TSoakTest::millionTicksKeepMemoryFlat() {
  int master = -1;
  int slave = -1;
  std::array<char, 64> name{};
  QVERIFY(::openpty(&master, &slave, name.data(), nullptr, nullptr) == 0);
  ::close(slave);
  const std::string slavePath = name.data();

  TLinuxSerialPlatform platform([slavePath](int n) -> std::optional<std::string> {
    if (n == PtyComNumber) return slavePath;
    return std::nullopt;
  });
  TLastOutputs outputs;
  TLinkController link(platform, outputs);
  TSimServer server(master);

  link.SelectPort(PtyComNumber);
  QCOMPARE(outputs.Status, std::string("COM33 bereit!"));

  constexpr long long WarmUpTicks = 100'000;
  constexpr long long Ticks = 1'000'000;
  TMemory afterWarmUp;
  long long framesReceived = 0;
  for (long long tick = 1; tick <= Ticks; ++tick) {
    // Now and then a command between the polls, so that replies carry more than one angle.
    if (tick % 4096 == 0) link.SendCommand(CmdPlus);
    if (tick % 4096 == 2048) link.SendCommand(CmdMinus);
    link.PollTick();
    server.Pump();
    framesReceived += static_cast<long long>(server.Controller.Frames.size());
    server.Controller.Frames.clear();
    if (tick == WarmUpTicks) afterWarmUp = MeasureMemory();
  }
  const TMemory atEnd = MeasureMemory();

  qInfo("heap in use: %zu bytes after %lld ticks, %zu bytes after %lld; VmRSS %ld kB, %ld kB; %lld frames "
        "received, %lld repaints",
        afterWarmUp.HeapInUse, WarmUpTicks, atEnd.HeapInUse, Ticks, afterWarmUp.ResidentKb, atEnd.ResidentKb,
        framesReceived, outputs.Repaints);

  QVERIFY(link.IsPortOpen());
  QCOMPARE(outputs.Errors, 0);
  // The pty hands bytes on through the kernel's work queue, so a poll may overtake the reply to
  // the one before; most of them still come back.
  QVERIFY2(framesReceived > Ticks / 2, "the controller received too few frames");
  QVERIFY2(outputs.Repaints > Ticks / 4, "too few status replies reached the display");
  QVERIFY2(atEnd.HeapInUse <= afterWarmUp.HeapInUse + 64 * 1024, "the heap grew between 100k and 1M ticks");
  QVERIFY2(atEnd.ResidentKb <= afterWarmUp.ResidentKb + 1024, "VmRSS grew by more than 1 MB");

  // After all that, the link still carries a command and shows the angle it leads to.
  link.SendCommand(CmdDefault2040);
  QElapsedTimer timer;
  timer.start();
  while (link.Angle() != 90 && timer.elapsed() < 5000) {
    link.PollTick();
    server.Pump();
    QTest::qWait(5);
  }
  QCOMPARE(link.Angle(), 90);
  QCOMPARE(outputs.Angle, std::string("Servowinkel: 90° - 140°"));
}

QTEST_APPLESS_MAIN(TSoakTest)
#include "tst_soak.moc"
