// The yardstick for start-up: the smallest FLTK program that opens one
// empty window of the main form's size.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main() {
  Fl_Window window(325, 128, 650, 512, "Form1");
  window.end();
  window.show();
  return Fl::run();
}
