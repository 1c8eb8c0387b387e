#include "webdrive/page.h"

#include <thread>

#include "webdrive/base64.h"

namespace webdrive {

Page::Page(Browser& browser, ui::TSize viewport) : browser_(browser) {
  target_ = browser_.command("Target.createTarget", Json::object({{"url", "about:blank"}}))["targetId"].string();
  session_ = browser_.command("Target.attachToTarget", Json::object({{"targetId", target_}, {"flatten", true}}))
                 ["sessionId"].string();
  command("Page.enable");
  command("Emulation.setDeviceMetricsOverride", Json::object({{"width", viewport.width},
                                                               {"height", viewport.height},
                                                               {"deviceScaleFactor", 1},
                                                               {"mobile", false}}));
  // A headless tab is in no window, so it would never have the focus: the
  // keyboard tests need a focused button to show as one.
  command("Emulation.setFocusEmulationEnabled", Json::object({{"enabled", true}}));
  command("Page.bringToFront");
}

Page::~Page() {
  try {
    browser_.command("Target.closeTarget", Json::object({{"targetId", target_}}));
  } catch (...) {
    // The browser has gone: so has the tab.
  }
}

Json Page::command(const std::string& method, Json params) {
  return browser_.command(method, std::move(params), session_);
}

void Page::navigate(const std::string& url, std::chrono::milliseconds timeout) {
  browser_.forgetEvents();
  const Json result = command("Page.navigate", Json::object({{"url", url}}));
  if (result.has("errorText")) throw std::runtime_error("cannot load " + url + ": " + result["errorText"].string());
  browser_.waitForEvent("Page.loadEventFired", session_, timeout);
}

std::vector<Page::AccessibleNode> Page::accessibilityTree() {
  command("Accessibility.enable");
  const Json tree = command("Accessibility.getFullAXTree");
  std::vector<AccessibleNode> nodes;
  for (const Json& node : tree["nodes"].array()) {
    if (node["ignored"].isNull() ? false : node["ignored"].boolean()) continue;
    AccessibleNode found;
    if (node["role"].has("value")) found.role = node["role"]["value"].string();
    if (node["name"].has("value")) found.name = node["name"]["value"].string();
    if (node.has("properties"))
      for (const Json& property : node["properties"].array())
        if (property["name"].string() == "busy") found.busy = property["value"]["value"].boolean();
    nodes.push_back(std::move(found));
  }
  return nodes;
}

Json Page::evaluate(const std::string& expression) {
  const Json result = command("Runtime.evaluate", Json::object({{"expression", expression},
                                                                  {"returnByValue", true},
                                                                  {"awaitPromise", true}}));
  if (result.has("exceptionDetails")) {
    const Json& details = result["exceptionDetails"];
    const Json& exception = details["exception"];
    const std::string what = exception.has("description") ? exception["description"].string()
                                                          : details["text"].string();
    throw std::runtime_error("the page threw " + what + " evaluating " + expression);
  }
  return result["result"]["value"];
}

bool Page::waitFor(const std::string& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const Json value = evaluate(condition);
    if (!value.isNull() && value.boolean()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

void Page::mouse(const char* type, double x, double y) {
  Json params = Json::object({{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
  if (std::string(type) == "mouseMoved") {
    params.set("button", "none");
    params.set("clickCount", 0);
  } else {
    params.set("buttons", std::string(type) == "mousePressed" ? 1 : 0);
  }
  command("Input.dispatchMouseEvent", std::move(params));
}

void Page::click(double x, double y) {
  mouse("mouseMoved", x, y);
  mouse("mousePressed", x, y);
  mouse("mouseReleased", x, y);
}

void Page::press(const Key& key) {
  Json down = Json::object({{"type", *key.text ? "keyDown" : "rawKeyDown"},
                            {"key", key.key},
                            {"code", key.code},
                            {"windowsVirtualKeyCode", key.virtualKeyCode},
                            {"nativeVirtualKeyCode", key.virtualKeyCode}});
  if (*key.text) down.set("text", key.text);
  command("Input.dispatchKeyEvent", std::move(down));
  command("Input.dispatchKeyEvent", Json::object({{"type", "keyUp"},
                                                  {"key", key.key},
                                                  {"code", key.code},
                                                  {"windowsVirtualKeyCode", key.virtualKeyCode},
                                                  {"nativeVirtualKeyCode", key.virtualKeyCode}}));
}

std::string Page::screenshot(const ui::TRect& clip) {
  const Json result = command("Page.captureScreenshot",
                              Json::object({{"format", "png"},
                                            {"fromSurface", true},
                                            {"clip", Json::object({{"x", clip.left},
                                                                   {"y", clip.top},
                                                                   {"width", clip.width()},
                                                                   {"height", clip.height()},
                                                                   {"scale", 1}})}}));
  return decodeBase64(result["data"].string());
}

void Page::throttleCpu(double rate) { command("Emulation.setCPUThrottlingRate", Json::object({{"rate", rate}})); }

}  // namespace webdrive
