// The application object: the tool's icon and its name on the desktop.
#pragma once

#include <QApplication>

class TToolApplication : public QApplication {
  Q_OBJECT

 public:
  TToolApplication(int& argc, char** argv);
};
