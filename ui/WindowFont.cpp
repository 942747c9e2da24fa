// The design's fonts, drawn in faces with their metrics on every PC, whatever it has installed.
#include "ui/WindowFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

QFont DesignFont(TDesignFamily family, int pixelSize, bool bold) {
  // Liberation Sans has Arial's widths, and "MS Sans Serif" nearly has them: each caption keeps room
  // on both sides of its button. Liberation Mono has Courier New's. Asked for by their own names:
  // a substitution for "MS Sans Serif" would apply only where that family is missing, and Windows
  // has it, as a raster face that neither fits the captions nor scales with the display.
  QFont font(family == TDesignFamily::CourierNew ? QStringLiteral("Liberation Mono")
                                                 : QStringLiteral("Liberation Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

void LoadShippedFaces() {
  const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
    QFontDatabase::addApplicationFont(fonts.filePath(file));
}
