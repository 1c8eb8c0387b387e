#include "tests/oracle/oracle_picture.h"

#include "layout/form_layout.h"
#include "tests/oracle/built_tables.h"
#include "tests/oracle/oracle_tables.h"

namespace oracle {

xdrive::Image expectedPicture(ui::TSize client) {
  const StepTable& table = builtStepTable();
  const ui::TRect paintBox = layout::designedLayout().paintBox;
  const ui::TRect visible = layout::visiblePaintBox(client);
  xdrive::Image picture{visible.width(), visible.height(), {}};
  // Pixel (x, y) of the paint box shows the offset from the centre, which
  // sits at half the client size.
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x)
      picture.pixels.push_back(
          colourForSteps(table.steps(x - paintBox.left - client.width / 2, y - paintBox.top - client.height / 2)));
  return picture;
}

}  // namespace oracle
