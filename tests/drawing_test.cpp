// The whole drawing onto a paint box's canvas over an in-memory client area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "render/x87_precision.h"
#include "tests/oracle/built_tables.h"
#include "tests/support/allocation_counter.h"
#include "ui/control_canvas.h"
#include "ui/memory/memory_device.h"

namespace {

using ui::MemoryDevice;
using ui::TControlCanvas;
using ui::TGraphicsColor;
using ui::TRect;
using ui::TSize;

// The paint box and the client area as the form is designed.
const TRect kPaintBox = layout::designedLayout().paintBox;
const TSize kDesignedClient = layout::designedLayout().client;
const std::size_t kPaintBoxPixels = static_cast<std::size_t>(kPaintBox.width()) * kPaintBox.height();

// The model's colour for the pixel (x, y) of a drawing on a canvas of this extent.
TGraphicsColor expectedColour(TSize extent, int x, int y) {
  return oracle::colourForSteps(oracle::builtStepTable().steps(x - extent.width / 2, y - extent.height / 2));
}

// A client area that remembers what the paint box showed when the first
// pixel of a drawing arrived, i.e. right after the clear.
class SnapshotDevice : public MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;

  void setPixel(int x, int y, TGraphicsColor colour) override {
    if (!atFirstPixel) atFirstPixel = paintBoxPixels(*this);
    MemoryDevice::setPixel(x, y, colour);
  }

  static std::vector<TGraphicsColor> paintBoxPixels(const MemoryDevice& device) {
    return device.pixels(layout::visiblePaintBox(device.clientSize()));
  }

  std::optional<std::vector<TGraphicsColor>> atFirstPixel;
};

struct Drawing : ::testing::Test {
  void draw() {
    device.atFirstPixel.reset();
    render::drawNewtonBasins(canvas);
  }

  // Every pixel of the paint box that the client area shows must be the
  // picture centred on half the client size.
  void expectPictureCentredOn(TSize client) {
    int wrong = 0;
    const TRect visible = layout::visiblePaintBox(client);
    for (int y = visible.top; y < visible.bottom; ++y) {
      for (int x = visible.left; x < visible.right; ++x) {
        const TGraphicsColor expected = expectedColour(client, x - kPaintBox.left, y - kPaintBox.top);
        if (device.pixel(x, y) != expected && ++wrong <= 5)
          ADD_FAILURE() << "client pixel (" << x << ", " << y << ") is " << std::hex << device.pixel(x, y)
                        << ", expected " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  void expectOutsidePaintBoxUntouched() {
    const TSize size = device.clientSize();
    int touched = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if (!kPaintBox.contains(x, y) && device.pixel(x, y) != MemoryDevice::kBackground) ++touched;
    EXPECT_EQ(touched, 0);
  }

  SnapshotDevice device{kDesignedClient};
  TControlCanvas canvas{device, kPaintBox};
};

TEST_F(Drawing, DesignedExtentFillsThePaintBoxAndNothingElse) {
  draw();
  expectPictureCentredOn(kDesignedClient);
  expectOutsidePaintBoxUntouched();
  // The loops visit one column and one row more than the extent.
  EXPECT_EQ(device.pixelsSet(), kPaintBoxPixels);
  EXPECT_EQ(device.pixel(kPaintBox.left + kDesignedClient.width / 2, kPaintBox.top + kDesignedClient.height / 2),
            ui::clBlack);
}

TEST_F(Drawing, OddExtentVisitsTheSameLoopRanges) {
  draw();
  const auto designed = SnapshotDevice::paintBoxPixels(device);
  device.resize({kDesignedClient.width + 1, kDesignedClient.height + 1});
  draw();
  EXPECT_EQ(SnapshotDevice::paintBoxPixels(device), designed);
  expectOutsidePaintBoxUntouched();
}

TEST_F(Drawing, ResizedClientMovesTheCentre) {
  for (const TSize client : {TSize{900, 700}, TSize{777, 501}, TSize{300, 200}, TSize{9, 9}}) {
    SCOPED_TRACE(testing::Message() << client.width << " x " << client.height);
    device.resize(client);
    draw();
    expectPictureCentredOn(client);
    expectOutsidePaintBoxUntouched();
  }
}

TEST_F(Drawing, EmptyExtentDrawsOnlyTheOrigin) {
  device.resize({0, 0});
  draw();
  EXPECT_EQ(device.pixelsSet(), 1u);
  const auto pixel = device.lastPixelSet();
  EXPECT_EQ(pixel.x, kPaintBox.left);
  EXPECT_EQ(pixel.y, kPaintBox.top);
  EXPECT_EQ(pixel.colour, ui::clBlack);
}

TEST_F(Drawing, ExtentsOfAFullSixteenBitsDrawOnlyThePaintBox) {
  // The loops run to +-16383 and the set-pixel coordinates to 32766: the
  // canvas clips all but the paint box's part without overflow.
  for (const TSize client : {TSize{32767, 1}, TSize{1, 32767}}) {
    SCOPED_TRACE(testing::Message() << client.width << " x " << client.height);
    MemoryDevice wide{client};
    TControlCanvas wideCanvas{wide, kPaintBox};
    render::drawNewtonBasins(wideCanvas);
    render::drawNewtonBasins(wideCanvas);
    const auto visible = static_cast<std::size_t>(client.width == 1 ? kPaintBox.height() : kPaintBox.width());
    EXPECT_EQ(wide.pixelsSet(), visible * 2);
  }
}

TEST_F(Drawing, ClearFillsWhiteOnlyOnAnAttachedCanvas) {
  const std::vector<TGraphicsColor> background(kPaintBoxPixels, MemoryDevice::kBackground);
  const std::vector<TGraphicsColor> white(kPaintBoxPixels, ui::clWhite);

  draw();  // the canvas starts detached: the clear fills nothing
  ASSERT_TRUE(device.atFirstPixel);
  EXPECT_EQ(*device.atFirstPixel, background);
  const auto picture = SnapshotDevice::paintBoxPixels(device);

  draw();  // still attached: white first, then the same picture
  EXPECT_EQ(*device.atFirstPixel, white);
  EXPECT_EQ(SnapshotDevice::paintBoxPixels(device), picture);

  canvas.Detach();  // what a repaint of the paint box does
  draw();
  EXPECT_EQ(*device.atFirstPixel, picture);
  EXPECT_EQ(SnapshotDevice::paintBoxPixels(device), picture);
}

// A client area that notes how many pixels had been set at the end of each
// run of drawing.
class EndLogDevice final : public MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  void endDrawing() override {
    MemoryDevice::endDrawing();
    log.push_back(pixelsSet());
  }
  std::vector<std::size_t> log;
};

// A row goes to the screen with its last pixel on the paint box; a row that
// ends short of the paint box's edge goes with the start of the next one.
TEST(RowsOnTheScreen, EachRowGoesToTheScreenWithItsLastPixel) {
  const struct {
    TSize client;
    std::size_t shownPerRow, rowsShown;
    bool lastRowSent;
  } cases[] = {
      {kDesignedClient, static_cast<std::size_t>(kPaintBox.width()), static_cast<std::size_t>(kPaintBox.height()),
       true},
      {{300, 200}, 301, 201, false},  // the loops reach one pixel past the extent
  };
  for (const auto& [client, shownPerRow, rowsShown, lastRowSent] : cases) {
    SCOPED_TRACE(testing::Message() << client.width << " x " << client.height);
    EndLogDevice device{client};
    TControlCanvas canvas{device, kPaintBox};
    render::drawNewtonBasins(canvas);
    std::vector<std::size_t> expected{0};  // the clear
    for (std::size_t row = 1; row <= (lastRowSent ? rowsShown : rowsShown - 1); ++row)
      expected.push_back(row * shownPerRow);
    EXPECT_EQ(device.pixelsSet(), shownPerRow * rowsShown);
    EXPECT_EQ(device.log, expected);
  }
}

// A canvas that writes down every call the drawing makes on it.
class RecordingCanvas {
 public:
  enum class Operation { Clear, Width, Height, SetPixel };
  struct Call {
    Operation operation;
    int x = 0;
    int y = 0;
    TGraphicsColor colour = 0;
  };

  explicit RecordingCanvas(TSize extent) : extent_(extent) {}

  void Clear() { calls.push_back({Operation::Clear}); }
  int Width() {
    calls.push_back({Operation::Width});
    return extent_.width;
  }
  int Height() {
    calls.push_back({Operation::Height});
    return extent_.height;
  }
  void SetPixel(int x, int y, TGraphicsColor colour) { calls.push_back({Operation::SetPixel, x, y, colour}); }

  std::vector<Call> calls;

 private:
  TSize extent_;
};

TEST(DrawingCalls, ClearWidthHeightThenEveryVisitedPixelInRowMajorOrder) {
  using Operation = RecordingCanvas::Operation;
  const TSize odd{kDesignedClient.width + 1, kDesignedClient.height + 1};
  for (const TSize extent : {kDesignedClient, odd, TSize{0, 0}, TSize{1, 1}, TSize{300, 200}}) {
    SCOPED_TRACE(testing::Message() << extent.width << " x " << extent.height);
    RecordingCanvas canvas{extent};
    render::drawNewtonBasins(canvas);
    const auto& calls = canvas.calls;
    const int columns = 2 * (extent.width / 2) + 1, rows = 2 * (extent.height / 2) + 1;
    ASSERT_EQ(calls.size(), 3 + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    EXPECT_EQ(calls[0].operation, Operation::Clear);
    EXPECT_EQ(calls[1].operation, Operation::Width);
    EXPECT_EQ(calls[2].operation, Operation::Height);
    long wrong = 0;
    std::size_t next = 3;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < columns; ++x, ++next) {
        const auto& call = calls[next];
        if (call.operation == Operation::SetPixel && call.x == x && call.y == y &&
            call.colour == expectedColour(extent, x, y))
          continue;
        if (++wrong <= 5)
          ADD_FAILURE() << "call " << next << " should set (" << x << ", " << y << ") to " << std::hex
                        << expectedColour(extent, x, y) << ", sets (" << std::dec << call.x << ", " << call.y << ") to "
                        << std::hex << call.colour;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

#if defined(NEWTON_FRACTAL_HAS_X87)
std::uint16_t precisionControl() { return render::x87ControlWord() & render::kX87PrecisionField; }

void setPrecisionControl(std::uint16_t precision) {
  render::setX87ControlWord(
      static_cast<std::uint16_t>((render::x87ControlWord() & ~render::kX87PrecisionField) | precision));
}

// Notes the x87 precision control in force whenever a pixel arrives.
class PrecisionDevice : public MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  void setPixel(int x, int y, TGraphicsColor colour) override {
    allExtended &= precisionControl() == render::kX87Precision64;
    MemoryDevice::setPixel(x, y, colour);
  }
  bool allExtended = true;
};

TEST(DrawingPrecision, DrawsWithA64BitSignificandWhateverTheCallerSet) {
  PrecisionDevice device{kDesignedClient};
  TControlCanvas canvas{device, kPaintBox};
  setPrecisionControl(render::kX87Precision53);  // as Windows starts a thread
  render::drawNewtonBasins(canvas);
  const std::uint16_t after = precisionControl();
  setPrecisionControl(render::kX87Precision64);
  EXPECT_TRUE(device.allExtended);
  EXPECT_EQ(after, render::kX87Precision53) << "the caller's precision control comes back";
}
#endif

TEST(DrawingResources, AllocatesNothing) {
  MemoryDevice device{kDesignedClient};
  TControlCanvas canvas{device, kPaintBox};
  const long before = support::allocations();
  render::drawNewtonBasins(canvas);
  render::drawNewtonBasins(canvas);
  EXPECT_EQ(support::allocations() - before, 0);
}

}  // namespace
