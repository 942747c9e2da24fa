// The application object: the tool's icon, the message loop, and the error box for a handler that fails.
#pragma once

#include <QApplication>

class TToolApplication : public QApplication {
  Q_OBJECT

 public:
  TToolApplication(int& argc, char** argv);

  // An error that escapes a handler (exhausted memory, say) ends that handler, is shown in an
  // error box, and the tool goes on; Qt's loop cannot carry it further.
  bool notify(QObject* receiver, QEvent* event) override;
};
