// What the tool tells whoever looks into it on Linux: the standard error, which the session's journal
// or the terminal keeps.
#include "system/Diagnostics.h"

#include <QString>
#include <cstdio>

void WriteDiagnostic(const QString& line) {
  std::fprintf(stderr, "Quorvel_Tool1: %s\n", line.toLocal8Bit().constData());
}
