// Where Qt takes its plugins from (the platform plugin, the styles): code that runs inside the tool.
#pragma once

// Call before the application object is made. On Windows, from the tool's own folder alone
// (platforms\ and styles\ beside the executable), whatever the environment says. On Linux, where
// the tool links the system's Qt, from the system's plugin folder, as Qt finds it.
void TakeQtPluginsFromToolFolder();
