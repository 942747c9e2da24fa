// The port drop-down following the system's ports: changed in place, the user's choice kept.
#include "ui/PortDropDown.h"

#include <QComboBox>

void UpdatePortDropDown(QComboBox& list, const QStringList& names) {
  const QString selected = list.currentIndex() >= 0 ? list.currentText() : QString();
  for (int i = list.count() - 1; i >= 0; --i)
    if (!names.contains(list.itemText(i))) list.removeItem(i);
  // After step i the first i + 1 entries are the first i + 1 names, whatever order the old ones had.
  for (int i = 0; i < names.size(); ++i)
    if (i >= list.count() || list.itemText(i) != names[i]) list.insertItem(i, names[i]);
  while (list.count() > names.size()) list.removeItem(list.count() - 1);
  const int kept = selected.isEmpty() ? -1 : list.findText(selected, Qt::MatchExactly);
  list.setCurrentIndex(kept >= 0 ? kept : (list.count() > 0 ? 0 : -1));
}
