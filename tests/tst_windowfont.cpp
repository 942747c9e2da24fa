// The faces the tool brings in fonts/ beside its executable: each is checked as it loads, and a face
// that is missing or broken is named, with its file.
#include <QFontDatabase>
#include <QtTest>

#include "ui/WindowFont.h"

class TWindowFontTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void eachFaceThatDoesNotLoadIsNamed_data();
  void eachFaceThatDoesNotLoadIsNamed();
  void cleanup();

 private:
  QDir Fonts{QCoreApplication::applicationDirPath() + QStringLiteral("/fonts")};
  // Where Debian installed the faces (cmake/LiberationFaces.cmake).
  QDir Installed{QStringLiteral(QUORVEL_LIBERATION_DIR)};
};

void TWindowFontTest::initTestCase() {
  QVERIFY2(!Fonts.exists(), "a fonts folder beside the test is in the way");
  if (!QFile::exists(Installed.filePath(QStringLiteral("LiberationSans-Regular.ttf"))))
    QSKIP("the faces to load are missing (scripts/install-deps.sh quick)");
}

void TWindowFontTest::cleanup() {
  QFontDatabase::removeAllApplicationFonts();
  QDir(Fonts).removeRecursively();
}

void TWindowFontTest::eachFaceThatDoesNotLoadIsNamed_data() {
  // What the folder holds: a face's file copied, or made of bytes that are no font.
  QTest::addColumn<QStringList>("intact");
  QTest::addColumn<QStringList>("broken");
  QTest::addColumn<QStringList>("named");
  const QString sans = QStringLiteral("LiberationSans-Regular.ttf");
  const QString sansBold = QStringLiteral("LiberationSans-Bold.ttf");
  const QString monoBold = QStringLiteral("LiberationMono-Bold.ttf");
  QTest::newRow("all three") << QStringList{sans, sansBold, monoBold} << QStringList{} << QStringList{};
  QTest::newRow("one broken, one missing") << QStringList{sans} << QStringList{sansBold}
                                           << QStringList{sansBold, monoBold};
  QTest::newRow("an empty folder") << QStringList{} << QStringList{} << QStringList{sans, sansBold, monoBold};
}

void TWindowFontTest::eachFaceThatDoesNotLoadIsNamed() {
  QFETCH(QStringList, intact);
  QFETCH(QStringList, broken);
  QFETCH(QStringList, named);
  QVERIFY(QDir().mkpath(Fonts.path()));
  for (const QString& face : intact)
    QVERIFY(QFile::copy(Installed.filePath(face), Fonts.filePath(face)));
  for (const QString& face : broken) {
    QFile file(Fonts.filePath(face));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
  }
  const QStringList missing = LoadShippedFaces(Fonts.path());
  QCOMPARE(missing.size(), named.size());
  for (qsizetype i = 0; i < named.size(); ++i) {
    QVERIFY2(missing[i].contains(named[i]), qPrintable(missing[i]));
    // The PC's own font of the same metrics stands in.
    const QString standIn = named[i].startsWith(QStringLiteral("LiberationMono")) ? QStringLiteral("Courier New")
                                                                                  : QStringLiteral("Arial");
    QVERIFY2(missing[i].endsWith(standIn), qPrintable(missing[i]));
  }
}

QTEST_MAIN(TWindowFontTest)
#include "tst_windowfont.moc"
