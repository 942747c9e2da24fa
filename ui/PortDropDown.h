// The port drop-down following the system's ports without the user's hand in it.
#pragma once

#include <vector>

#include "ports/PortDiscovery.h"

class QComboBox;

// An entry of the list: the port's name, with its number as the entry's data.
void AddPortEntry(QComboBox& list, int index, const TPortInfo& port);

// Makes the list show the ports, in their order, by taking out what went and putting in what came:
// an open drop-down keeps its rows. The selected port stays selected while it is listed; otherwise
// the first one is, or none when the list is empty.
void UpdatePortDropDown(QComboBox& list, const std::vector<TFoundPort>& ports);
