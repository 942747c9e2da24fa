// The application object: the message loop, and the error box for a handler that fails.
#include "ui/ToolApplication.h"

#include <QMessageBox>
#include <exception>

TToolApplication::TToolApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TToolApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, applicationName(), QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, applicationName(), QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}
