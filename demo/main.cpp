// The demonstration program: the application with its title, the window,
// and the message loop until the window is closed.
#include "demo/application.h"
#include "demo/window.h"

int main(int argc, char** argv) {
  qb::TqbApplication Application(argc, argv);
  Application.SetTitle("TQuibrel Demo");
  qb::TqbDemo qbDemo;
  qbDemo.show();
  return Application.exec();
}
