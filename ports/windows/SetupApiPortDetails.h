// What Windows knows of the device behind each COM port, through SetupAPI.
#pragma once

#include <vector>

#include "ports/SerialPlatform.h"

// Fills in maker, model and serial number of the ports whose device the system's port class lists;
// what it does not tell stays empty.
void AddSetupApiDetails(std::vector<TPortInfo>& ports);
