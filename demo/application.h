// The application object of the demonstration program: its title and its
// standard error handler.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace qb {

class TqbApplication : public QApplication {
 public:
  TqbApplication(int& argc, char** argv);

  // The title shown as the caption of message boxes.
  QString Title() const { return title_; }
  void SetTitle(const QString& title);

  // The standard error handler: shows the error's message in a message box
  // captioned with the title, with a full stop added when the message ends in
  // a character that sorts after one (as the platform's handler does). The
  // program then goes on with the next event.
  void ShowException(const std::exception& error);
  // When set, receives the finished message instead of the message box.
  std::function<void(const QString&)> OnException;

  // The running application object; the program creates exactly one.
  static TqbApplication& Instance();

 private:
  QString title_;
};

}  // namespace qb
