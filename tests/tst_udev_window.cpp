// The tool's window on the Linux platform against a mocked device tree: what the port list shows of
// devices beyond the five classic families, and "Verbinden" on their numbers reaching the device the
// list shows under each, with the simulated servo controller behind it. Runs only under the umockdev
// preload with every real serial node covered (tests/run_isolated.sh).
#include <QtTest>

#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "fixtures/WaitUntil.h"
#include "ports/linux/ComDeviceTable.h"
#include "ports/linux/LinuxSerialPlatform.h"
#include "sim/MockedTestbed.h"
#include "sim/SimServer.h"
#include "ui/Quorvel_Tool1F.h"

namespace {

template <typename T>
T* Control(QWidget& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name));
}

QStringList Items(QWidget& form) {
  auto* list = Control<QComboBox>(form, "ComBox");
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

}  // namespace

class TUdevWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void connectsToTheDeviceListedUnderItsNumber_data();
  void connectsToTheDeviceListedUnderItsNumber();
  void deviceBeyondCom255IsNamedInTheHint();
};

void TUdevWindowTest::initTestCase() {
  if (const std::string why = TMockedTestbed::WhyNotIsolated(); !why.empty()) QSKIP(why.c_str());
}

void TUdevWindowTest::connectsToTheDeviceListedUnderItsNumber_data() {
  QTest::addColumn<QString>("port");
  QTest::addColumn<QString>("device");
  QTest::newRow("a maker's own USB driver") << "COM169" << "ttyCH343USB0";
  QTest::newRow("an on-chip UART of the band") << "COM194" << "ttyTHS1";
  QTest::newRow("a bound Bluetooth port") << "COM129" << "rfcomm0";
}

void TUdevWindowTest::connectsToTheDeviceListedUnderItsNumber() {
  QFETCH(QString, port);
  QFETCH(QString, device);
  TMockedTestbed testbed;
  testbed.AddTty("ttyUSB0");
  testbed.AddTty("ttyCH343USB0", {"QinHeng", "USB Single Serial", "5434", "1a86", "55d3"});
  testbed.AddTty("ttySC0");
  testbed.AddTty("ttyTHS1");
  testbed.AddTty("ttyUSB40");
  testbed.AddTty("rfcomm0", {}, false);
  testbed.AddTty("tty5", {}, false);
  TSimServer sim(::dup(testbed.MasterFd(device.toStdString())));
  TLinuxSerialPlatform platform;
  TMainForm form(platform);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QCOMPARE(Items(form), (QStringList{"COM33", "COM129", "COM169", "COM193", "COM194", "COM195"}));
  auto* list = Control<QComboBox>(form, "ComBox");
  list->setCurrentIndex(list->findText(port));
  QTest::mouseClick(Control<QPushButton>(form, "ConnectBtn"), Qt::LeftButton);

  QCOMPARE(Control<QLabel>(form, "StatusL")->text(), port + " bereit!");
  WaitUntil([&] {
    sim.Pump();
    return Control<QLabel>(form, "ServoWinkelL")->text() == QStringLiteral("Servowinkel: 80° - 130°");
  });
}

void TUdevWindowTest::deviceBeyondCom255IsNamedInTheHint() {
  TMockedTestbed testbed;
  for (int i = 0; i <= LastComNumber - FirstBandComNumber + 1; ++i) testbed.AddTty("ttySC" + std::to_string(i));
  TLinuxSerialPlatform platform;
  TMainForm form(platform);

  const QStringList items = Items(form);
  QCOMPARE(items.size(), LastComNumber - FirstBandComNumber + 1);
  QCOMPARE(items.back(), QStringLiteral("COM255"));
  const QString hint = Control<QComboBox>(form, "ComBox")->toolTip();
  QVERIFY2(hint.contains(QStringLiteral("/dev/ttySC63: keine COM-Nummer mehr frei – COM255 ist die höchste")),
           qPrintable(hint));
}

QTEST_MAIN(TUdevWindowTest)
#include "tst_udev_window.moc"
