// What the tool tells whoever looks into it on a Windows PC: the debugger's output, since a program
// without a console has no standard error that anyone sees.
#include "system/Diagnostics.h"

#include <windows.h>

#include <QString>

void WriteDiagnostic(const QString& line) {
  const QString text = QStringLiteral("Quorvel_Tool1: ") + line + QLatin1Char('\n');
  OutputDebugStringW(reinterpret_cast<const wchar_t*>(text.utf16()));
}
