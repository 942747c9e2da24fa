// The COM name of a port number, as the port list, the status line and the system's own names use it.
#pragma once

#include <string>

// The name of port number n: "COM3".
std::string ComPortName(int n);
