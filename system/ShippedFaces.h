// Where the faces the window is drawn in come from on this system.
#pragma once

#include <QString>

// The folder of the faces that come with the tool, or empty where the system's own serve. On
// Windows, fonts\ beside the executable: a PC lacks them. On Linux the package depends on the
// system's copies, and the tool brings none.
QString ShippedFacesFolder();
