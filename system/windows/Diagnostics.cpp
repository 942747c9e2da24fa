// What the tool tells whoever looks into it on a Windows PC: the debugger's output, since a program
// without a console has no standard error that anyone sees.
#include "system/Diagnostics.h"

#include <windows.h>

#include <QString>

void WriteDiagnostic(const QString& line) {
  // In the ANSI code page, the form every debugger shows (Wine's +debugstr channel shows no other);
  // Windows itself passed the wide form on in it before Windows 10.
  const QByteArray text = (QStringLiteral("Quorvel_Tool1: ") + line + QLatin1Char('\n')).toLocal8Bit();
  OutputDebugStringA(text.constData());
}
