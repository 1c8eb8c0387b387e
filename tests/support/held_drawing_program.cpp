// The program with one difference a test needs: a press draws as the real
// one does, but the drawing stops at the first row below the paint box until
// a line arrives on standard input. Everything the paint box shows has been
// drawn by then, so a test can see whether it is on the screen while the
// handler has not yet returned. `held_drawing_program ROW` stops it at the
// paint box's row ROW instead, with rows still to draw once it goes on;
// the rows before it then take a fifth of a millisecond each at the least,
// so that they span several of a compositor's frames on a machine of any
// speed, and some of them have gone to the screen before it stops.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/Unit1.h"
#include "render/newton_basins.h"
#include "ui/application.h"

namespace {

// The paint box's canvas, holding the drawing at the first pixel of its held row.
class HoldingCanvas {
 public:
  HoldingCanvas(ui::TControlCanvas& canvas, int heldRow, bool paced)
      : canvas_(canvas), heldRow_(heldRow), paced_(paced) {}

  void Clear() { canvas_.Clear(); }
  int Width() const { return canvas_.Width(); }
  int Height() const { return canvas_.Height(); }
  void SetPixel(int x, int y, ui::TGraphicsColor colour) {
    if (paced_ && x == 0 && y < heldRow_) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (y >= heldRow_ && !held_) {
      held_ = true;
      char line[16];
      if (!std::fgets(line, sizeof line, stdin)) return;
    }
    canvas_.SetPixel(x, y, colour);
  }

 private:
  ui::TControlCanvas& canvas_;
  int heldRow_;
  bool paced_;
  bool held_ = false;
};

}  // namespace

// The program's own main form; only what its button does differs.
int main(int argc, char** argv) {
  static int heldRow = argc > 1 ? std::atoi(argv[1]) : -1;
  ui::Application->Initialize();
  ui::Application->CreateForm(Form1);
  Form1->Button1->OnClick = [](ui::TObject*) {
    HoldingCanvas canvas(Form1->PaintBox1->Canvas(), heldRow >= 0 ? heldRow : Form1->PaintBox1->Height, heldRow >= 0);
    render::drawNewtonBasins(canvas);
  };
  ui::Application->Run();
  return 0;
}
