// The X device's row-at-a-time point path against XDrawPoint itself, on a
// real X server: the same points must make the same number of requests and
// the same pixels.
// GoogleTest comes before the X headers, whose None it would not survive.
#include <gtest/gtest.h>
// clang-format off
#include "ui/fltk/x_point_rows.h"
// clang-format on

#include <cstdint>
#include <functional>
#include <vector>

#include "layout/form_layout.h"
#include "tests/oracle/built_tables.h"
#include "xdrive/process.h"
#include "xdrive/x_client.h"

namespace {

struct Point {
  int x, y;
  int shade;    // which graphics context
  bool rowEnd;  // the row goes to the server after this point
};

// The designed picture's visible pixels, row by row, one context a shade.
std::vector<Point> designedPicture() {
  const oracle::StepTable& table = oracle::builtStepTable();
  const layout::FormLayout& layout = layout::designedLayout();
  std::vector<Point> points;
  for (int y = 0; y < layout.paintBox.height(); ++y)
    for (int x = 0; x < layout.paintBox.width(); ++x)
      points.push_back({layout.paintBox.left + x, layout.paintBox.top + y,
                        table.steps(x - layout.client.width / 2, y - layout.client.height / 2),
                        x == layout.paintBox.width() - 1});
  return points;
}

// Long runs in one context, longer than a request holds and than the
// request buffer holds, runs one point shorter, as long as and one longer
// than a request holds (1024 points), and a context change at every point.
std::vector<Point> runsAndChanges() {
  std::vector<Point> points;
  for (const int run : {1023, 1024, 1025})
    for (int i = 0; i < run; ++i) points.push_back({i % 600, 40 + run - 1023 + i / 600, 4, i == run - 1});
  for (int i = 0; i < 6000; ++i) points.push_back({i % 600, i / 600, 3, i == 5999});
  for (int i = 0; i < 3000; ++i) points.push_back({i % 600, 20 + i / 600, i % 2, i % 600 == 599});
  return points;
}

class PointRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    display = screen.display();
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 520, 0, 0, 0);
    XMapWindow(display, window);
    for (unsigned long shade = 0; shade < 51; ++shade) {
      XGCValues values{};
      values.foreground = (shade * 5) << 16 | shade * 3;
      contexts.push_back(XCreateGC(display, window, GCForeground, &values));
    }
    XSync(display, False);
  }

  void TearDown() override {
    for (const GC context : contexts) XFreeGC(display, context);
    XDestroyWindow(display, window);
    XSync(display, False);
  }

  // The number of requests the points make, and what the window shows then.
  std::pair<unsigned long, xdrive::Image> draw(const std::vector<Point>& points,
                                               const std::function<void(const Point&)>& drawPoint,
                                               const std::function<void()>& endRow) {
    XClearWindow(display, window);
    XSync(display, False);
    const unsigned long first = XNextRequest(display);
    for (const Point& point : points) {
      drawPoint(point);
      if (point.rowEnd) endRow();
    }
    endRow();
    const unsigned long requests = XNextRequest(display) - first;
    XSync(display, False);
    return {requests, screen.grab(screen.clientArea(window))};
  }

  xdrive::VirtualServer server;
  xdrive::Screen screen{server.display()};
  Display* display = nullptr;
  Window window = 0;
  std::vector<GC> contexts;
};

TEST_F(PointRequests, AreThoseOfXDrawPoint) {
  for (const auto& [name, points] :
       {std::pair{"the designed picture", designedPicture()}, std::pair{"long runs and changes", runsAndChanges()}}) {
    SCOPED_TRACE(name);
    const auto [plainRequests, plainPicture] = draw(
        points, [&](const Point& p) { XDrawPoint(display, window, contexts[p.shade], p.x, p.y); },
        [&] { XFlush(display); });
    ui::fltk::XPointRows rows(display);
    const auto [rowRequests, rowPicture] = draw(
        points, [&](const Point& p) { rows.drawPoint(window, contexts[p.shade], p.x, p.y); }, [&] { rows.endRow(); });
    EXPECT_EQ(rowRequests, plainRequests);
    EXPECT_GT(plainRequests, 1u);
    EXPECT_TRUE(rowPicture.pixels == plainPicture.pixels) << "the window shows other pixels";
  }
}

// The points of a screen at scale 2: each a filled 2 x 2 square, as
// XFillRectangle sends it.
TEST_F(PointRequests, SquaresAreThoseOfXFillRectangle) {
  XResizeWindow(display, window, 1400, 1040);
  XSync(display, False);
  for (const auto& [name, points] :
       {std::pair{"the designed picture", designedPicture()}, std::pair{"long runs and changes", runsAndChanges()}}) {
    SCOPED_TRACE(name);
    const auto [plainRequests, plainPicture] = draw(
        points, [&](const Point& p) { XFillRectangle(display, window, contexts[p.shade], 2 * p.x, 2 * p.y, 2, 2); },
        [&] { XFlush(display); });
    ui::fltk::XPointRows rows(display);
    const auto [rowRequests, rowPicture] = draw(
        points, [&](const Point& p) { rows.fillSquare(window, contexts[p.shade], 2 * p.x, 2 * p.y, 2); },
        [&] { rows.endRow(); });
    EXPECT_EQ(rowRequests, plainRequests);
    EXPECT_GT(plainRequests, 1u);
    EXPECT_TRUE(rowPicture.pixels == plainPicture.pixels) << "the window shows other pixels";
  }
}

}  // namespace
