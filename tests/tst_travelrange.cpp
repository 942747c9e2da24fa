// The travel-range drawing, pixel by pixel, and its text for screen readers.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "ui/TravelRange.h"

namespace {

const QColor Sentinel(12, 34, 56);
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 128, 0);
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

QImage Draw(int servoWinkel, int width = 554, int height = 70) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Sentinel);
  QPainter p(&image);
  DrawTravelRange(p, width, height, servoWinkel);
  return image;
}

QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

int Count(const QImage& image, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

}  // namespace

class TTravelRangeTest : public QObject {
  Q_OBJECT

 private slots:
  void everyPixelIsPainted();
  void outlineAndBackground_data();
  void outlineAndBackground();
  void barEdges_data();
  void barEdges();
  void captionsStartAtTheirPoints();
  void travelLines_data();
  void travelLines();
  void noLinesOutsideTheDrawnAngles_data();
  void noLinesOutsideTheDrawnAngles();
  void widerBoxKeepsTheScale();
  void description_data();
  void description();
};

void TTravelRangeTest::everyPixelIsPainted() {
  for (const int a : {-1, 80}) {
    const QImage image = Draw(a);
    QCOMPARE(Count(image, Sentinel), 0);
  }
}

void TTravelRangeTest::outlineAndBackground_data() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<QColor>("colour");
  QTest::newRow("top-left corner") << 0 << 0 << White;
  QTest::newRow("top-right corner: right edge exclusive") << 553 << 0 << White;
  QTest::newRow("bottom-left corner: bottom edge exclusive") << 0 << 69 << White;
  QTest::newRow("bottom-right corner") << 553 << 69 << White;
  QTest::newRow("left edge") << 0 << 35 << White;
  QTest::newRow("right edge") << 553 << 35 << White;
  QTest::newRow("top edge over the bars") << 300 << 0 << White;
  QTest::newRow("bottom edge under the bars") << 300 << 69 << White;
  QTest::newRow("inside the top-left corner") << 1 << 1 << Black;
  QTest::newRow("inside the bottom-right corner") << 552 << 68 << Black;
  QTest::newRow("between the bars") << 300 << 35 << Black;
  QTest::newRow("right of the bars") << 545 << 20 << Black;
  QTest::newRow("under the large bar") << 300 << 65 << Black;
}

void TTravelRangeTest::outlineAndBackground() {
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(QColor, colour);
  QCOMPARE(At(Draw(-1), x, y), colour);
}

void TTravelRangeTest::barEdges_data() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<QColor>("colour");
  // Small lock: yellow 200..540 x 10..30, green 240..440 (75 to 125 degrees).
  QTest::newRow("small: yellow outline left") << 200 << 20 << White;
  QTest::newRow("small: yellow inside left") << 201 << 20 << Yellow;
  QTest::newRow("small: yellow before green") << 239 << 20 << Yellow;
  QTest::newRow("small: green outline left at 75 degrees") << 240 << 20 << White;
  QTest::newRow("small: green inside left") << 241 << 20 << Green;
  QTest::newRow("small: green inside right") << 438 << 20 << Green;
  QTest::newRow("small: green outline right, 440 exclusive") << 439 << 20 << White;
  QTest::newRow("small: yellow after green") << 440 << 20 << Yellow;
  QTest::newRow("small: yellow inside right") << 538 << 20 << Yellow;
  QTest::newRow("small: yellow outline right, 540 exclusive") << 539 << 20 << White;
  QTest::newRow("small: black right of the bar") << 540 << 20 << Black;
  QTest::newRow("small: black above") << 220 << 9 << Black;
  QTest::newRow("small: top outline") << 220 << 10 << White;
  QTest::newRow("small: yellow below the top") << 220 << 11 << Yellow;
  QTest::newRow("small: yellow above the bottom") << 220 << 28 << Yellow;
  QTest::newRow("small: bottom outline, 30 exclusive") << 220 << 29 << White;
  QTest::newRow("small: black below") << 220 << 30 << Black;
  QTest::newRow("small: green top row") << 300 << 11 << Green;
  QTest::newRow("small: green bottom row") << 300 << 28 << Green;
  // Large lock: yellow 200..540 x 40..60, green 300..500 (90 to 140 degrees).
  QTest::newRow("large: yellow outline left") << 200 << 50 << White;
  QTest::newRow("large: yellow inside left") << 201 << 50 << Yellow;
  QTest::newRow("large: yellow before green") << 299 << 50 << Yellow;
  QTest::newRow("large: green outline left at 90 degrees") << 300 << 50 << White;
  QTest::newRow("large: green inside left") << 301 << 50 << Green;
  QTest::newRow("large: green inside right") << 498 << 50 << Green;
  QTest::newRow("large: green outline right, 500 exclusive") << 499 << 50 << White;
  QTest::newRow("large: yellow after green") << 500 << 50 << Yellow;
  QTest::newRow("large: yellow outline right") << 539 << 50 << White;
  QTest::newRow("large: black right of the bar") << 540 << 50 << Black;
  QTest::newRow("large: black above") << 400 << 39 << Black;
  QTest::newRow("large: top outline") << 400 << 40 << White;
  QTest::newRow("large: green below the top") << 400 << 41 << Green;
  QTest::newRow("large: green above the bottom") << 400 << 58 << Green;
  QTest::newRow("large: bottom outline, 60 exclusive") << 400 << 59 << White;
  QTest::newRow("large: black below") << 400 << 60 << Black;
}

void TTravelRangeTest::barEdges() {
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(QColor, colour);
  QCOMPARE(At(Draw(-1), x, y), colour);
}

void TTravelRangeTest::captionsStartAtTheirPoints() {
  const QImage image = Draw(-1);
  // Glyph pixels of each caption lie right of x 10 and below its top, within its 20-pixel cell.
  for (const int top : {10, 40}) {
    int firstRow = -1, firstColumn = 1000;
    for (int y = top - 9; y < top + 25; ++y)
      for (int x = 1; x < 200; ++x)
        if (At(image, x, y) != Black) {
          if (firstRow < 0) firstRow = y;
          firstColumn = std::min(firstColumn, x);
        }
    QVERIFY2(firstRow >= top && firstRow <= top + 5, qPrintable(QString::number(firstRow)));
    QVERIFY2(firstColumn >= 10 && firstColumn <= 13, qPrintable(QString::number(firstColumn)));
  }
}

void TTravelRangeTest::travelLines_data() {
  QTest::addColumn<int>("angle");
  QTest::addColumn<int>("limeX");
  QTest::addColumn<int>("redX");
  QTest::newRow("65: at the scale's start") << 65 << 200 << 400;
  QTest::newRow("75: on the small lock's green edges") << 75 << 240 << 440;
  QTest::newRow("80") << 80 << 260 << 460;
  QTest::newRow("90: on the large lock's green edges") << 90 << 300 << 500;
  QTest::newRow("100: the last drawn angle") << 100 << 340 << 540;
}

void TTravelRangeTest::travelLines() {
  QFETCH(int, angle);
  QFETCH(int, limeX);
  QFETCH(int, redX);
  const QImage image = Draw(angle);
  for (const auto& [x, colour] : {std::pair{limeX, Lime}, std::pair{redX, Red}}) {
    // 3 pixels wide, centred on x, over both bars and the black between them, from row 2 to row 68.
    for (const int y : {2, 10, 20, 29, 35, 50, 68}) {
      for (const int dx : {-1, 0, 1}) QCOMPARE(At(image, x + dx, y), colour);
      QVERIFY(At(image, x - 2, y) != colour);
      QVERIFY(At(image, x + 2, y) != colour);
    }
    QCOMPARE(At(image, x, 0), White);
  }
  // Nothing else in those colours.
  QVERIFY(Count(image, Lime) < 3 * 70);
  QVERIFY(Count(image, Red) < 3 * 70);
}

void TTravelRangeTest::noLinesOutsideTheDrawnAngles_data() {
  QTest::addColumn<int>("angle");
  QTest::newRow("64: just below") << 64;
  QTest::newRow("101: just above") << 101;
  QTest::newRow("-1: no angle reported") << -1;
  QTest::newRow("255") << 255;
}

void TTravelRangeTest::noLinesOutsideTheDrawnAngles() {
  QFETCH(int, angle);
  const QImage image = Draw(angle);
  QCOMPARE(Count(image, Lime), 0);
  QCOMPARE(Count(image, Red), 0);
  QCOMPARE(image, Draw(-1));
}

void TTravelRangeTest::widerBoxKeepsTheScale() {
  const QImage wide = Draw(80, 800, 90);
  const QImage designed = Draw(80);
  QCOMPARE(At(wide, 799, 0), White);
  QCOMPARE(At(wide, 799, 45), White);
  QCOMPARE(At(wide, 799, 89), White);
  QCOMPARE(At(wide, 400, 89), White);
  QCOMPARE(At(wide, 798, 45), Black);
  QCOMPARE(At(wide, 553, 35), Black);
  QCOMPARE(At(wide, 540, 20), Black);
  QCOMPARE(At(wide, 700, 50), Black);
  // Bars, captions and lines sit where they do in the designed box.
  QCOMPARE(wide.copy(1, 1, 552, 68), designed.copy(1, 1, 552, 68));
}

void TTravelRangeTest::description_data() {
  QTest::addColumn<int>("angle");
  QTest::addColumn<QString>("expected");
  const QString bars = QStringLiteral("Kleines Schloss (0212): 75° – 125°; großes Schloss (2040): 90° – 140°. ");
  QTest::newRow("no angle") << -1 << bars + QStringLiteral("Kein Servowinkel gemeldet.");
  QTest::newRow("75: the small lock's band")
      << 75 << bars + QStringLiteral("Servoweg 75° – 125°: genau im Bereich des kleinen Schlosses, "
                                     "15° unter dem Bereich des großen Schlosses.");
  QTest::newRow("80: between the bands")
      << 80 << bars + QStringLiteral("Servoweg 80° – 130°: 5° über dem Bereich des kleinen Schlosses, "
                                     "10° unter dem Bereich des großen Schlosses.");
  QTest::newRow("90: the large lock's band")
      << 90 << bars + QStringLiteral("Servoweg 90° – 140°: 15° über dem Bereich des kleinen Schlosses, "
                                     "genau im Bereich des großen Schlosses.");
  QTest::newRow("101: not drawn")
      << 101 << bars + QStringLiteral("Servoweg 101° – 151°: außerhalb der Anzeige, keine Linien.");
}

void TTravelRangeTest::description() {
  QFETCH(int, angle);
  QFETCH(QString, expected);
  QCOMPARE(TravelRangeDescription(angle), expected);
}

QTEST_MAIN(TTravelRangeTest)
#include "tst_travelrange.moc"
