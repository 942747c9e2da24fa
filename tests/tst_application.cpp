// The application object: a handler that fails shows an error box, and the tool goes on.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "fakes/FakeSerialPlatform.h"
#include "ui/Quorvel_Tool1F.h"
#include "ui/ToolApplication.h"

namespace {

class TFailingListPlatform : public TFakeSerialPlatform {
 public:
  bool FailList = false;
  std::vector<TPortName> ListPortNames() override {
    if (FailList) throw std::runtime_error("port list unavailable");
    return TFakeSerialPlatform::ListPortNames();
  }
};

}  // namespace

class TApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void failing_refresh_shows_an_error_box_and_the_tool_goes_on();
};

void TApplicationTest::failing_refresh_shows_an_error_box_and_the_tool_goes_on() {
  TFailingListPlatform platform;
  TMainForm form(platform);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  platform.FailList = true;

  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = box->text();
    box->accept();
  });
  auto* search = form.findChild<QPushButton*>(QStringLiteral("SearchBtn"));
  QTest::mouseClick(search, Qt::LeftButton);

  QCOMPARE(shown, QStringLiteral("port list unavailable"));
  QVERIFY(search->isEnabled());
  QVERIFY(!QApplication::overrideCursor());
  platform.FailList = false;
  platform.Present = {3};
  QTest::mouseClick(search, Qt::LeftButton);
  QVERIFY(search->isEnabled());
}

int main(int argc, char** argv) {
  TToolApplication application(argc, argv);
  TApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
