// The tool as a whole: a platform call that raises an error in a handler shows the error box, and
// the window goes on; every window carries the tool's icon.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "fakes/FakeSerialPlatform.h"
#include "fixtures/AnnouncedPorts.h"
#include "fixtures/WaitUntil.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/ToolApplication.h"

class TApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void errorInAHandlerShowsTheErrorBoxAndTheWindowGoesOn_data();
  void errorInAHandlerShowsTheErrorBoxAndTheWindowGoesOn();
  void windowCarriesTheToolsOwnIconInEachTaskBarSize();
};

void TApplicationTest::errorInAHandlerShowsTheErrorBoxAndTheWindowGoesOn_data() {
  QTest::addColumn<QString>("handler");
  QTest::newRow("Aktualisieren") << "refresh";
  QTest::newRow("lost announcements: the list is made afresh") << "follow";
}

void TApplicationTest::errorInAHandlerShowsTheErrorBoxAndTheWindowGoesOn() {
  QFETCH(QString, handler);
  TFakeSerialPlatform platform;
  platform.Names = {{"COM3", "", "", "", ""}};
  platform.Present = {3};
  TMainForm form(platform);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* search = form.findChild<QPushButton*>(QStringLiteral("SearchBtn"));
  auto* list = form.findChild<QComboBox*>(QStringLiteral("ComBox"));
  QCOMPARE(list->count(), 1);

  // The user reads the box and closes it; what the window looks like meanwhile is noted.
  QStringList shown;
  bool usableWhileShown = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown << box->windowTitle() + QStringLiteral(": ") + box->text();
    QCOMPARE(box->icon(), QMessageBox::Critical);
    usableWhileShown = search->isEnabled() && !QApplication::overrideCursor();
    box->accept();
  });
  closer.start(0);
  platform.FailList = true;
  if (handler == "refresh") QTest::mouseClick(search, Qt::LeftButton);
  else form.FollowPortChanges({LostTrack()});
  WaitUntil([&] {
    return shown == QStringList{QApplication::applicationName() + QStringLiteral(": port list unavailable")};
  });
  closer.stop();

  // The handler ended cleanly: cursor and button back, the list as it was, and the window goes on.
  QVERIFY(usableWhileShown);
  QVERIFY(search->isEnabled());
  QVERIFY(!QApplication::overrideCursor());
  QCOMPARE(list->count(), 1);
  platform.FailList = false;
  platform.Names.push_back({"COM4", "", "", "", ""});
  platform.Present = {3, 4};
  QTest::mouseClick(search, Qt::LeftButton);
  QCOMPARE(list->count(), 2);
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ConnectBtn")), Qt::LeftButton);
  QCOMPARE(form.findChild<QLabel*>(QStringLiteral("StatusL"))->text(), QStringLiteral("COM3 bereit!"));
}

void TApplicationTest::windowCarriesTheToolsOwnIconInEachTaskBarSize() {
  TFakeSerialPlatform platform;
  TMainForm form(platform);
  // The icon arrives once the loop runs.
  QCoreApplication::processEvents();
  const QIcon icon = form.windowIcon();

  // The sizes task bars draw; larger views take the icon theme's by the menu entry.
  const QList<QSize> expected{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  QCOMPARE(sizes, expected);
  // Not some theme's or Qt's stand-in: the lock's yellow and green bands and the red travel line
  // are in it (at 16 px the line is less than a pixel wide and blends into the black).
  const auto shows = [](const QImage& picture, auto isColour) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (isColour(QColor(picture.pixel(x, y)))) return true;
    return false;
  };
  const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 60; };
  const auto green = [](QColor c) { return c.red() < 40 && c.green() > 100 && c.green() < 160 && c.blue() < 40; };
  const auto red = [](QColor c) { return c.red() >= 128 && c.green() < c.red() / 3 && c.blue() < c.red() / 3; };
  for (const QSize size : expected) {
    const QImage picture = icon.pixmap(size).toImage();
    QCOMPARE(picture.size(), size);
    QVERIFY2(shows(picture, yellow), qPrintable(QStringLiteral("no yellow band at %1 px").arg(size.width())));
    QVERIFY2(shows(picture, green), qPrintable(QStringLiteral("no green band at %1 px").arg(size.width())));
    if (size.width() > 16)
      QVERIFY2(shows(picture, red), qPrintable(QStringLiteral("no red line at %1 px").arg(size.width())));
  }
}

int main(int argc, char** argv) {
  TToolApplication application(argc, argv);
  TApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
