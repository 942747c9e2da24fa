// What the program asks of the system it runs on: the application object as the system needs it,
// the serial ports, and word of ports coming and going. Each system answers in its own folder, and
// asks only for what it needs there.
#pragma once

#include <memory>

#include "ports/PortWatcher.h"
#include "ports/SerialPlatform.h"
#include "ui/ToolApplication.h"

// The application object, with what the system needs of the program around it. On Linux a request
// to end from outside (the desktop session as it ends, a terminal) closes the tool's windows as the
// user's close does, so that the program ends through its own path: the port closed, another
// program's line settings put back, the port's exclusive flag cleared. On Windows Qt's plugins come
// from the tool's own folder alone, and the window's faces from fonts\ beside the executable, a face
// that does not load told to the debugger's output.
std::unique_ptr<TToolApplication> MakeSystemApplication(int& argc, char** argv);

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform();
// Once the application object is made: on Windows the watcher listens on its event loop.
std::unique_ptr<TPortWatcher> MakeSystemPortWatcher();
