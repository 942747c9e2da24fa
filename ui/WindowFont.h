// The design's fonts, drawn in faces with their metrics on every PC, whatever it has installed.
#pragma once

#include <QFont>
#include <QStringList>

// The families the design names.
enum class TDesignFamily { MsSansSerif, Arial, CourierNew };

// A design font at its size in (design) pixels, asked for by the name of the face that stands for
// it, so that no PC's own "MS Sans Serif" or missing Courier New changes the layout.
QFont DesignFont(TDesignFamily family, int pixelSize, bool bold);

// The faces that come with the tool, from their folder, made known to Qt; call before the first
// window is laid out. A file that is not a whole font is not handed to Qt. Gives one line for each
// face that does not load, naming it, its file and the PC's face that stands in.
QStringList LoadShippedFaces(const QString& folder);
