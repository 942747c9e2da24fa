// On Linux the tool links the system's Qt, whose plugins are the system's: Qt's own search stays.
#include "system/QtPluginFolder.h"

void TakeQtPluginsFromToolFolder() {}
