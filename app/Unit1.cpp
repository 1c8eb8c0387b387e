/*
 * Binds the form's two published fields and its click handler by name, so that a press draws the
 * basins on PaintBox1's canvas.
 */
#include "app/Unit1.h"

#include "render/newton_basins.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(ui::TComponent* owner) : TForm(owner) {
  ReadDescription("TForm1",
                  {.fields = {ui::Published::field("Button1", Button1), ui::Published::field("PaintBox1", PaintBox1)},
                   .handlers = {{"Button1Click", [this](ui::TObject* sender) { Button1Click(sender); }}}});
}

void TForm1::Button1Click(ui::TObject*) { render::drawNewtonBasins(PaintBox1->Canvas()); }
