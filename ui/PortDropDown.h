// The port drop-down following the system's ports without the user's hand in it.
#pragma once

#include <QStringList>

class QComboBox;

// Makes the list show names, in their order, by taking out what went and putting in what came: an
// open drop-down keeps its rows. The selected name stays selected while it is listed; otherwise
// the first name is, or none when the list is empty.
void UpdatePortDropDown(QComboBox& list, const QStringList& names);
