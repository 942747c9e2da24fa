// The standard error box for an error a handler's work raised.
#include "ui/HandlerErrors.h"

#include <QApplication>
#include <QMessageBox>

void ShowRaisedError(const std::exception_ptr& error) {
  QString text = QStringLiteral("Unbekannter Fehler");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    text = QString::fromLocal8Bit(raised.what());
  } catch (...) {
    // Not a standard error: it carries no text of its own.
  }
  QMessageBox::critical(nullptr, QApplication::applicationName(), text);
}
