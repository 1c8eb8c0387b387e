#pragma once

#include "ui/button.h"
#include "ui/component.h"
#include "ui/form.h"
#include "ui/paint_box.h"

// The main window: a drawing area and the button that draws on it.
class TForm1 : public ui::TForm {
 public:
  explicit TForm1(ui::TComponent* owner);

  ui::TButton* Button1 = nullptr;
  ui::TPaintBox* PaintBox1 = nullptr;
  void Button1Click(ui::TObject* Sender);
};

extern TForm1* Form1;
