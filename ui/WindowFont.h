// The design's fonts, drawn in faces with their metrics on every PC, whatever it has installed.
#pragma once

#include <QFont>
#include <QStringList>

// The families the design names.
enum class TDesignFamily { MsSansSerif, Arial, CourierNew };

// A design font at its size in (design) pixels, asked for by the name of the face that stands for
// it, so that no PC's own "MS Sans Serif" or missing Courier New changes the layout.
QFont DesignFont(TDesignFamily family, int pixelSize, bool bold);

// The faces that come with the tool, from the folder fonts/ beside the executable (the Windows
// packages), made known to Qt; call before the first window is laid out. Where the folder is
// missing (Linux), the system's copies serve and nothing is asked of Qt. Gives one line for each face that neither loads nor
// is on the system, naming it and its file.
QStringList LoadShippedFaces();
