// The design's window font, "MS Sans Serif", on systems that do not have it.
#include "ui/WindowFont.h"

#include <QFont>

void SubstituteWindowFont() {
  // Left to fontconfig, the missing Windows face becomes DejaVu Sans, so wide that "Default-Einstellung
  // 0212" at 11 pixels takes 136 of its button's 137. Liberation Sans has Arial's widths, as the
  // original's face nearly has: the caption takes 120, and every caption keeps room on both sides.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}
