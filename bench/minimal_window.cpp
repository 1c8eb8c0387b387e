// The yardstick for start-up: the smallest FLTK program that opens one
// empty window of the main form's size. Built a second time with the
// program's accessibility (NEWTON_FRACTAL_ACCESSIBLE), to weigh what that
// costs where no accessibility bus is in use.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#ifdef NEWTON_FRACTAL_ACCESSIBLE
#include "ui/fltk/fltk_accessibility.h"
#endif

int main() {
  Fl_Window window(325, 128, 650, 512, "Form1");
  window.end();
#ifdef NEWTON_FRACTAL_ACCESSIBLE
  ui::fltk::accessibility::AddWindow(window);
#endif
  window.show();
#ifdef NEWTON_FRACTAL_ACCESSIBLE
  ui::fltk::accessibility::Start();
#endif
  return Fl::run();
}
