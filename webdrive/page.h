#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "webdrive/browser.h"
#include "webdrive/json.h"

namespace webdrive {

// A key as the driver names it.
struct Key {
  const char* name;
};
inline constexpr Key kTab{"Tab"};
inline constexpr Key kSpace{"Space"};
inline constexpr Key kEnter{"Enter"};

// A page of its own in the browser (a tab; in WebKit, the one window's
// fresh document), with a viewport of `viewport` CSS pixels at one device
// pixel each, focused as a window in front would be. It goes with the object.
class Page {
 public:
  Page(Browser& browser, ui::TSize viewport);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Loads `url` and waits for its load event.
  void navigate(const std::string& url);
  // The value of a JavaScript expression, or of statements' last one, in
  // the page's global scope (a promise's once it settles); throws
  // std::runtime_error with what it threw.
  Json evaluate(const std::string& expression);
  // Evaluates `condition` until it is true; false where it is not within `timeout`.
  bool waitFor(const std::string& condition, std::chrono::milliseconds timeout);

  // Input as a person gives it, through the browser's input pipeline: the
  // mouse moved to a point of the viewport (CSS pixels) and its left
  // button pressed and let go there; a key pressed and let go.
  void click(double x, double y);
  void press(const Key& key);

  // What the viewport shows in `clip` (CSS pixels, one device pixel each),
  // as a PNG file.
  std::string screenshot(const ui::TRect& clip);
  // Slows the page's processor by `rate` (1: full speed): in Chromium as
  // its DevTools do, elsewhere by keeping the page's thread busy for
  // (rate - 1) / rate of the time.
  void throttleCpu(double rate);

  // The console's messages since the page was loaded, where the driver can
  // see them (not in WebKit).
  struct ConsoleMessage {
    std::string type;  // "error", "log", ...
    std::string text;
  };
  std::optional<std::vector<ConsoleMessage>> consoleMessages();

  // The page's accessibility tree as assistive technology is given it:
  // each node with its role, its name and whether it is busy. In Chromium
  // its DevTools' tree (Accessibility.getFullAXTree); where the driver has
  // none, nullopt.
  struct AccessibleNode {
    std::string role;
    std::string name;
    bool busy = false;
  };
  std::optional<std::vector<AccessibleNode>> accessibilityTree();
  // The tree read again and again, from the first call to the second,
  // which gives every tree read meanwhile (there must be a tree).
  void watchAccessibilityTree();
  std::vector<std::vector<AccessibleNode>> watchedAccessibilityTrees();

  Browser& browser() { return browser_; }

 private:
  Json command(const std::string& op, Json params = Json::object());

  Browser& browser_;
  int id_ = 0;
};

}  // namespace webdrive
