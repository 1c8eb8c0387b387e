#include "webdrive/page.h"

#include <png.h>

#include <thread>

#include "webdrive/base64.h"

namespace webdrive {
namespace {

// The part `clip` of a PNG whose top left corner sits at (x, y) of the
// viewport, as a PNG of its own.
std::string cut(const std::string& png, int x, int y, const ui::TRect& clip) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error(std::string("the screenshot is no PNG: ") + image.message);
  if (x == clip.left && y == clip.top && static_cast<int>(image.width) == clip.width() &&
      static_cast<int>(image.height) == clip.height()) {
    png_image_free(&image);
    return png;
  }
  if (clip.left < x || clip.top < y || clip.right > x + static_cast<int>(image.width) ||
      clip.bottom > y + static_cast<int>(image.height)) {
    png_image_free(&image);
    throw std::runtime_error("the screenshot does not hold the part asked for");
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> whole(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, whole.data(), 0, nullptr))
    throw std::runtime_error(std::string("the screenshot cannot be decoded: ") + image.message);
  const std::size_t stride = image.width * 3u;
  std::vector<std::uint8_t> part;
  for (int row = clip.top; row < clip.bottom; ++row) {
    const auto from = whole.begin() + static_cast<std::ptrdiff_t>((row - y) * stride + (clip.left - x) * 3u);
    part.insert(part.end(), from, from + clip.width() * 3);
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(clip.width());
  out.height = static_cast<png_uint_32>(clip.height());
  out.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&out, nullptr, &size, 0, part.data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot write the screenshot's part: ") + out.message);
  std::string written(size, '\0');
  if (!png_image_write_to_memory(&out, written.data(), &size, 0, part.data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot write the screenshot's part: ") + out.message);
  written.resize(size);
  return written;
}

}  // namespace

Page::Page(Browser& browser, ui::TSize viewport) : browser_(browser) {
  id_ = browser_.command("newPage", Json::object({{"width", viewport.width}, {"height", viewport.height}})).integer();
}

Page::~Page() {
  try {
    command("closePage");
  } catch (...) {
    // The browser has gone: so has the page.
  }
}

Json Page::command(const std::string& op, Json params) {
  params.set("page", id_);
  return browser_.command(op, std::move(params));
}

void Page::navigate(const std::string& url) { command("navigate", Json::object({{"url", url}})); }

Json Page::evaluate(const std::string& expression) {
  return command("evaluate", Json::object({{"expression", expression}}));
}

bool Page::waitFor(const std::string& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const Json value = evaluate(condition);
    // Null means not yet; a value of another type, such as a number, makes boolean() throw.
    if (!value.isNull() && value.boolean()) return true;
    // Tested after the condition, so that even a timeout of 0 evaluates it once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

void Page::click(double x, double y) { command("click", Json::object({{"x", x}, {"y", y}})); }

void Page::press(const Key& key) { command("key", Json::object({{"key", key.name}})); }

std::string Page::screenshot(const ui::TRect& clip) {
  const Json shot =
      command("screenshot",
              Json::object({{"x", clip.left}, {"y", clip.top}, {"width", clip.width()}, {"height", clip.height()}}));
  return cut(decodeBase64(shot["png"].string()), shot["x"].integer(), shot["y"].integer(), clip);
}

void Page::throttleCpu(double rate) { command("throttle", Json::object({{"rate", rate}})); }

std::optional<std::vector<Page::ConsoleMessage>> Page::consoleMessages() {
  const Json messages = command("console");
  if (messages.isNull()) return std::nullopt;
  std::vector<ConsoleMessage> found;
  for (const Json& message : messages.array()) found.push_back({message["type"].string(), message["text"].string()});
  return found;
}

namespace {

std::vector<Page::AccessibleNode> nodesOf(const Json& tree) {
  std::vector<Page::AccessibleNode> nodes;
  for (const Json& node : tree.array())
    nodes.push_back({node["role"].string(), node["name"].string(), node["busy"].boolean()});
  return nodes;
}

}  // namespace

std::optional<std::vector<Page::AccessibleNode>> Page::accessibilityTree() {
  const Json tree = command("accessibility");
  if (tree.isNull()) return std::nullopt;
  return nodesOf(tree);
}

void Page::watchAccessibilityTree() { command("watchAccessibility"); }

std::vector<std::vector<Page::AccessibleNode>> Page::watchedAccessibilityTrees() {
  std::vector<std::vector<AccessibleNode>> trees;
  for (const Json& tree : command("watchedAccessibility").array()) trees.push_back(nodesOf(tree));
  return trees;
}

}  // namespace webdrive
