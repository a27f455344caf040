/*
 * Holds the title and turns an exception into one finished message, which goes to OnException when
 * that is set and otherwise into a modal box.
 */
#include "demo/application.h"

#include <QMessageBox>

namespace qb {

TqbApplication::TqbApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TqbApplication::SetTitle(const QString& title) {
  title_ = title;
  setApplicationDisplayName(title);
}

void TqbApplication::ShowException(const std::exception& error) {
  QString message = QString::fromStdString(error.what());
  // An empty message has no last character to test. "Disk failed" gains a full stop, as d sorts
  // after it; "Disk failed!" stays as it is.
  if (!message.isEmpty() && message.back() > u'.') message += u'.';
  if (OnException) {
    OnException(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, title_, message, QMessageBox::Ok, activeWindow());
  box.exec();
}

TqbApplication& TqbApplication::Instance() { return *static_cast<TqbApplication*>(QCoreApplication::instance()); }

}  // namespace qb
