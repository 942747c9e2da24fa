// The COM name of a port number.
#include "ports/ComPortName.h"

std::string ComPortName(int n) { return "COM" + std::to_string(n); }
