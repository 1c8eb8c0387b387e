// The Win32 device's own source, compiled against a header that records the
// Win32 calls it makes (tests/support/recording_win32/windows.h): a drawing
// through it takes the window's device context for each row's pixels and
// gives it back at the row's end, so it is never held between messages.
#include "ui/win32/win32_device.h"

#include <gtest/gtest.h>

#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "ui/control_canvas.h"

namespace recording_win32 {
std::vector<Call>& calls() {
  static std::vector<Call> recorded;
  return recorded;
}
RECT clientArea{};
}  // namespace recording_win32

using recording_win32::calls;

HDC GetDC(HWND) {
  calls().push_back({"GetDC"});
  return reinterpret_cast<HDC>(1);
}
int ReleaseDC(HWND, HDC) {
  calls().push_back({"ReleaseDC"});
  return 1;
}
COLORREF SetPixelV(HDC context, int x, int y, COLORREF colour) {
  calls().push_back({context ? "SetPixelV" : "SetPixelV without a context", x, y});
  return colour;
}
BOOL GetClientRect(HWND, RECT* rect) {
  *rect = recording_win32::clientArea;
  return 1;
}
HBRUSH CreateSolidBrush(COLORREF) { return reinterpret_cast<HBRUSH>(1); }
int FillRect(HDC context, const RECT*, HBRUSH) {
  calls().push_back({context ? "FillRect" : "FillRect without a context"});
  return 1;
}
BOOL DeleteObject(HGDIOBJ) { return 1; }

namespace {

TEST(Win32Device, TakesTheContextForEachRowAndGivesItBackAtTheRowsEnd) {
  const layout::FormLayout& layout = layout::designedLayout();
  recording_win32::clientArea = {0, 0, layout.client.width, layout.client.height};
  calls().clear();
  {
    ui::win32::Win32Device device(reinterpret_cast<HWND>(1));
    ui::TControlCanvas canvas(device, layout.paintBox);
    render::drawNewtonBasins(canvas);
    device.endDrawing();  // what a press does before it returns
    bool held = false, givenBackSinceLastPixel = false;
    int contextsGivenBack = 0, lastRow = -1;
    for (const auto& call : calls()) {
      if (call.name == "GetDC") {
        EXPECT_FALSE(held) << "a second context taken before the first was given back";
        held = true;
      } else if (call.name == "ReleaseDC") {
        EXPECT_TRUE(held) << "a context given back that was not taken";
        held = false;
        givenBackSinceLastPixel = true;
        ++contextsGivenBack;
      } else if (call.name == "SetPixelV") {
        ASSERT_TRUE(held) << "a pixel set without a context";
        if (lastRow >= 0 && call.y != lastRow) {
          EXPECT_TRUE(givenBackSinceLastPixel) << "row " << lastRow << "'s end";
        }
        lastRow = call.y;
        givenBackSinceLastPixel = false;
      } else {
        ADD_FAILURE() << call.name;
      }
    }
    EXPECT_FALSE(held) << "the context is held after the drawing";
    EXPECT_EQ(contextsGivenBack, layout.paintBox.height()) << "one context a row of the paint box";
  }
  EXPECT_EQ(calls().back().name, "ReleaseDC");
}

}  // namespace
