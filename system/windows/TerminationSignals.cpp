// On Windows a program with a window gets no termination signals: the end of the session comes as
// window messages, which Qt turns into the end of the event loop, and the window then closes the
// port as it goes.
#include "system/TerminationSignals.h"

void CloseWindowsOnTerminationRequest(QApplication&) {}
