// The serial services of the system the tool is built for; the program needs no more than this.
#pragma once

#include <memory>

#include "ports/PortWatcher.h"
#include "ports/SerialPlatform.h"

std::unique_ptr<TSerialPlatform> MakeSystemSerialPlatform();
std::unique_ptr<TPortWatcher> MakeSystemPortWatcher();
