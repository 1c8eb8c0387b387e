// The program with one difference a test needs: a press draws as the real
// one does, but the drawing stops at the first row below the paint box until
// a line arrives on standard input. Everything the paint box shows has been
// drawn by then, so a test can see whether it is on the screen while the
// handler has not yet returned.
#include <cstdio>

#include "render/newton_basins.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/paint_box.h"

namespace {

// The paint box's canvas, holding the drawing at the first pixel below it.
class HoldingCanvas {
 public:
  explicit HoldingCanvas(ui::TControlCanvas& canvas, int paintBoxHeight)
      : canvas_(canvas), paintBoxHeight_(paintBoxHeight) {}

  void Clear() { canvas_.Clear(); }
  int Width() const { return canvas_.Width(); }
  int Height() const { return canvas_.Height(); }
  void SetPixel(int x, int y, ui::TGraphicsColor colour) {
    if (y >= paintBoxHeight_ && !held_) {
      held_ = true;
      char line[16];
      if (!std::fgets(line, sizeof line, stdin)) return;
    }
    canvas_.SetPixel(x, y, colour);
  }

 private:
  ui::TControlCanvas& canvas_;
  int paintBoxHeight_;
  bool held_ = false;
};

// The main form, from the same stored description.
class HeldForm : public ui::TForm {
 public:
  explicit HeldForm(ui::TComponent* owner) : TForm(owner) {
    ReadDescription("TForm1",
                    {.fields = {ui::Published::field("Button1", Button1), ui::Published::field("PaintBox1", PaintBox1)},
                     .handlers = {{"Button1Click", [this](ui::TObject*) { Button1Click(); }}}});
  }

  ui::TButton* Button1 = nullptr;
  ui::TPaintBox* PaintBox1 = nullptr;

 private:
  void Button1Click() {
    HoldingCanvas canvas(PaintBox1->Canvas(), PaintBox1->Height);
    render::drawNewtonBasins(canvas);
  }
};

HeldForm* form = nullptr;

}  // namespace

int main() {
  ui::Application->Initialize();
  ui::Application->CreateForm(form);
  ui::Application->Run();
  return 0;
}
