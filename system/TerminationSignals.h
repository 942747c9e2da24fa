// The program asked to end from outside: by the desktop session as it ends, or from a terminal.
#pragma once

class QApplication;

// From now on such a request closes the tool's windows as the user's close does, so that the
// program ends through its own path: the port closed, another program's line settings put back,
// the port's exclusive flag cleared. SIGINT and SIGHUP that the program was started with ignored
// (nohup) stay ignored.
void CloseWindowsOnTerminationRequest(QApplication& application);
