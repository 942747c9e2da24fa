// On Windows the faces come with the tool, in fonts\ beside its executable.
#include "system/ShippedFaces.h"

#include <QCoreApplication>

QString ShippedFacesFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"); }
