// The design's fonts, drawn in faces with their metrics on every PC, whatever it has installed.
#include "ui/WindowFont.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include "ui/FontFile.h"

namespace {

// Each face the tool brings, the family it must give, and the PC's own font of the same metrics
// that stands in where it does not load.
struct TShippedFace {
  const char* File;
  const char* Family;
  const char* StandIn;
};
constexpr TShippedFace ShippedFaces[] = {
    {"LiberationSans-Regular.ttf", "Liberation Sans", "Arial"},
    {"LiberationSans-Bold.ttf", "Liberation Sans", "Arial"},
    {"LiberationMono-Bold.ttf", "Liberation Mono", "Courier New"},
};

// A file that is not a whole font never reaches Qt's font database, which would read past its end.
bool IsWholeFontFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return IsWholeFont(std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

}  // namespace

QFont DesignFont(TDesignFamily family, int pixelSize, bool bold) {
  // Liberation Sans has Arial's widths, and "MS Sans Serif" nearly has them: each caption keeps room
  // on both sides of its button. Liberation Mono has Courier New's. Asked for by their own names:
  // a substitution for "MS Sans Serif" would apply only where that family is missing, and Windows
  // has it, as a raster face that neither fits the captions nor scales with the display. Where a
  // face did not load, the PC's Arial or Courier New stands in, with the same metrics, before any
  // face Qt would pick of its own with others.
  const bool mono = family == TDesignFamily::CourierNew;
  QFont font;
  font.setFamilies(mono ? QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")}
                        : QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QStringList LoadShippedFaces(const QString& folder) {
  const QDir fonts(folder);
  QStringList missing;
  for (const TShippedFace& face : ShippedFaces) {
    const QString family = QString::fromLatin1(face.Family);
    const QString file = fonts.filePath(QString::fromLatin1(face.File));
    const int id = IsWholeFontFile(file) ? QFontDatabase::addApplicationFont(file) : -1;
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) continue;
    missing << QStringLiteral("Schrift %1 (%2) fehlt oder lässt sich nicht laden, in %3; stattdessen %4")
                   .arg(QString::fromLatin1(face.File), family, QDir::toNativeSeparators(fonts.path()),
                        QString::fromLatin1(face.StandIn));
  }
  return missing;
}
