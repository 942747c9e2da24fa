// On Linux the faces are the system's, which the package depends on.
#include "system/ShippedFaces.h"

QString ShippedFacesFolder() { return {}; }
