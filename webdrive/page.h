#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "webdrive/browser.h"
#include "webdrive/json.h"

namespace webdrive {

// A key as Input.dispatchKeyEvent takes it: its DOM key and code, its
// Windows virtual key code, and the text it types ("" for none).
struct Key {
  const char* key;
  const char* code;
  int virtualKeyCode;
  const char* text;
};
inline constexpr Key kTab{"Tab", "Tab", 9, ""};
inline constexpr Key kSpace{" ", "Space", 32, " "};
inline constexpr Key kEnter{"Enter", "Enter", 13, "\r"};

// A tab of its own in the browser, attached in a flat session, with a
// viewport of `viewport` CSS pixels at one device pixel each, and focused
// as a window in front would be. The tab is closed when the object goes.
class Page {
 public:
  Page(Browser& browser, ui::TSize viewport);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Loads `url` and waits for its load event.
  void navigate(const std::string& url, std::chrono::milliseconds timeout = 30s);
  // The value of a JavaScript expression in the page (a promise's once it
  // settles); throws std::runtime_error with the exception it threw.
  Json evaluate(const std::string& expression);
  // Evaluates `condition` until it is true; false where it is not within `timeout`.
  bool waitFor(const std::string& condition, std::chrono::milliseconds timeout);

  // Input as a person gives it, through the browser's input pipeline: the
  // mouse moved to a point of the viewport (CSS pixels) and its left
  // button pressed and let go there; a key pressed and let go.
  void click(double x, double y);
  void press(const Key& key);

  // What the viewport shows in `clip` (CSS pixels, one device pixel each), as a PNG file.
  std::string screenshot(const ui::TRect& clip);
  // Slows the page's processor by `rate` (1: full speed), as DevTools does.
  void throttleCpu(double rate);

  const std::string& session() const { return session_; }

  // The page's accessibility tree as the browser gives it to assistive
  // technology (Accessibility.getFullAXTree): each node that is not
  // ignored, with its role, its name and whether it is busy.
  struct AccessibleNode {
    std::string role;
    std::string name;
    bool busy = false;
  };
  std::vector<AccessibleNode> accessibilityTree();

 private:
  Json command(const std::string& method, Json params = Json::object());
  void mouse(const char* type, double x, double y);

  Browser& browser_;
  std::string target_;
  std::string session_;
};

}  // namespace webdrive
