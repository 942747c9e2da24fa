// The travel-range display: two lock bars on a degree scale and the servo's 50-degree travel over them.
#include "ui/TravelRange.h"

#include <cstdlib>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "link/Commands.h"
#include "ui/WindowFont.h"

namespace {

// 4 pixels per degree; x 200 stands for 65 degrees.
constexpr int ScaleX(int angle) { return 200 + 4 * (angle - 65); }

constexpr int FirstDrawnAngle = 65;
constexpr int LastDrawnAngle = 100;

struct TLockBand {
  const char* Caption;
  const char* Name;
  int Top;
  int FirstAngle;  // the green band runs from here over TravelSpan degrees
};

constexpr TLockBand SmallLock{"Kleines Schloss (0212)", "kleinen Schlosses", 10, 75};
constexpr TLockBand LargeLock{"Großes Schloss (2040)", "großen Schlosses", 40, 90};

const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Yellow(255, 255, 0);
const QColor Green(0, 128, 0);
const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

// As a canvas rectangle with a 1-pixel pen: right and bottom exclusive, the outline on the outermost pixels.
void OutlinedRectangle(QPainter& p, int left, int top, int right, int bottom, const QColor& fill) {
  const QRect whole(left, top, right - left, bottom - top);
  p.fillRect(whole, White);
  p.fillRect(whole.adjusted(1, 1, -1, -1), fill);
}

// Top-left corner at (x, y), on an opaque black background.
void Caption(QPainter& p, int x, int y, const QString& text) {
  p.setPen(White);
  p.setBackground(Black);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.drawText(QPoint(x, y + QFontMetrics(p.font()).ascent()), text);
  p.setBackgroundMode(Qt::TransparentMode);
}

void LockBar(QPainter& p, const TLockBand& lock) {
  Caption(p, 10, lock.Top, QString::fromUtf8(lock.Caption));
  OutlinedRectangle(p, ScaleX(65), lock.Top, ScaleX(150), lock.Top + 20, Yellow);
  OutlinedRectangle(p, ScaleX(lock.FirstAngle), lock.Top, ScaleX(lock.FirstAngle + TravelSpan), lock.Top + 20, Green);
}

// 3 pixels wide, centred on the pixel column x, from row 2 to row 68, with round ends.
void TravelLine(QPainter& p, int x, const QColor& colour) {
  p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(x + 0.5, 2.5), QPointF(x + 0.5, 68.5));
}

QString Degrees(int angle) { return QString::number(angle) + QStringLiteral("°"); }

QString AgainstLock(int angle, const TLockBand& lock) {
  const QString name = QString::fromUtf8(lock.Name);
  const int offset = angle - lock.FirstAngle;
  if (offset == 0) return QStringLiteral("genau im Bereich des ") + name;
  return Degrees(std::abs(offset)) + (offset < 0 ? QStringLiteral(" unter") : QStringLiteral(" über")) +
         QStringLiteral(" dem Bereich des ") + name;
}

}  // namespace

void DrawTravelRange(QPainter& p, int width, int height, int servoWinkel) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  // The design asks for a 20-pixel character cell; Arial's cell is about 1.12 em.
  p.setFont(DesignFont(TDesignFamily::Arial, 18, true));

  OutlinedRectangle(p, 0, 0, width, height, Black);
  LockBar(p, SmallLock);
  LockBar(p, LargeLock);

  if (servoWinkel >= FirstDrawnAngle && servoWinkel <= LastDrawnAngle) {
    TravelLine(p, ScaleX(servoWinkel), Lime);
    TravelLine(p, ScaleX(servoWinkel + TravelSpan), Red);
  }
  p.restore();
}

QString TravelRangeDescription(int servoWinkel) {
  const QString bars = QStringLiteral("Kleines Schloss (0212): ") + Degrees(SmallLock.FirstAngle) +
                       QStringLiteral(" – ") + Degrees(SmallLock.FirstAngle + TravelSpan) +
                       QStringLiteral("; großes Schloss (2040): ") + Degrees(LargeLock.FirstAngle) +
                       QStringLiteral(" – ") + Degrees(LargeLock.FirstAngle + TravelSpan) + QStringLiteral(". ");
  if (servoWinkel < 0) return bars + QStringLiteral("Kein Servowinkel gemeldet.");
  const QString travel = QStringLiteral("Servoweg ") + Degrees(servoWinkel) + QStringLiteral(" – ") +
                         Degrees(servoWinkel + TravelSpan);
  if (servoWinkel < FirstDrawnAngle || servoWinkel > LastDrawnAngle)
    return bars + travel + QStringLiteral(": außerhalb der Anzeige, keine Linien.");
  return bars + travel + QStringLiteral(": ") + AgainstLock(servoWinkel, SmallLock) + QStringLiteral(", ") +
         AgainstLock(servoWinkel, LargeLock) + QStringLiteral(".");
}
