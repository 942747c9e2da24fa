// What the tool tells whoever looks into it on a PC, where the system keeps such lines.
#pragma once

class QString;

// One line: on Windows to the debugger's output (OutputDebugStringA; DebugView shows it, and Wine
// with WINEDEBUG=+debugstr), on Linux to the standard error.
void WriteDiagnostic(const QString& line);
