#include "ui/win32/win32_window.h"

#include <stdexcept>
#include <string>

#include "ui/win32/utf16.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"NewtonFractalForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW;  // sizeable, system menu, minimise and maximise
constexpr int kFirstButtonId = 100;                // clear of IDOK and IDCANCEL: no default, no cancel button

// The caller owns the font and has to delete it.
HFONT messageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

bool Win32Window::registerClass() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class brush can be a system colour index plus one, which keeps index 0 distinct from no
  // brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClass;
  return RegisterClassExW(&windowClass) != 0;
}

Win32Window::Win32Window(const WindowParams& params, WindowEvents& events)
    : events_(events), font_(messageFont()) {
  // The form's position is that of its frame; its size is that of its client area.
  RECT frame{0, 0, params.clientSize.width, params.clientSize.height};
  // Grows the client rectangle to the outer frame, so left and top turn negative and the size has
  // to be taken as differences. With 31 pixels added on top and 8 on the other sides, 600 by 400
  // becomes (-8, -31, 608, 408), hence 616 by 439.
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  // Messages arrive before this call returns; passing `this` lets windowProcedure attach the
  // object, and set window_, at WM_NCCREATE.
  window_ = CreateWindowExW(0, kFormClass, toUtf16(params.caption).c_str(), kFormStyle, params.left, params.top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!window_) {
    // Read first, since later calls may overwrite it. The font is deleted here because a
    // constructor that throws gets no destructor call.
    const DWORD error = GetLastError();
    if (font_) DeleteObject(font_);
    throw std::runtime_error("Windows did not create the window \"" + params.caption + "\" (error " +
                             std::to_string(error) + ")");
  }
  device_ = std::make_unique<Win32Device>(window_);
}

Win32Window::~Win32Window() {
  // The device goes first, as releasing its context needs the window; the font goes last, after
  // the buttons that draw with it.
  device_.reset();
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

void Win32Window::AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) {
  // The id encodes the button's index: the third button gets 102, and WM_COMMAND turns that back
  // into 2.
  const auto id = static_cast<INT_PTR>(kFirstButtonId + buttons_.size());
  HWND button =
      CreateWindowExW(0, L"BUTTON", toUtf16(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                      bounds.left, bounds.top, bounds.width(), bounds.height(), window_, reinterpret_cast<HMENU>(id),
                      GetModuleHandleW(nullptr), nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  buttons_.push_back({button, std::move(onClick)});
}

void Win32Window::AddPaintArea(const TRect& bounds, const std::string&, std::function<void()> onRepaint) {
  paintAreas_.push_back({{bounds.left, bounds.top, bounds.right, bounds.bottom}, std::move(onRepaint)});
}

void Win32Window::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  // Paints at once instead of waiting for the message loop to reach WM_PAINT.
  UpdateWindow(window_);
  if (!buttons_.empty()) SetFocus(buttons_.front().handle);
}

void Win32Window::Hide() {
  ShowWindow(window_, SW_HIDE);
  PostMessageW(window_, WM_NULL, 0, 0);  // wakes the loop, which then sees the form closed
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Messages sent before WM_NCCREATE find no object yet and get the default handling.
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->handleMessage(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      // The subtraction is unsigned, so an id below 100 wraps to a huge index and fails the bounds
      // check.
      const auto index = static_cast<std::size_t>(LOWORD(wParam)) - kFirstButtonId;
      if (HIWORD(wParam) == BN_CLICKED && index < buttons_.size()) buttons_[index].onClick();
      return 0;
    }
    case WM_PAINT:
      paint();
      return 0;
    case WM_ACTIVATE:
      // The default handling would focus the form itself, leaving the keyboard without a button to
      // press.
      if (LOWORD(wParam) != WA_INACTIVE && !buttons_.empty()) SetFocus(buttons_.front().handle);
      return 0;
    case WM_CLOSE:
      events_.CloseRequested();
      return 0;
    // The last message a window receives: clearing the user data detaches the object, and a null
    // window_ keeps the destructor from destroying the window again.
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Window::paint() {
  PAINTSTRUCT paint;
  // BeginPaint also marks the region as painted; without it Windows would keep sending WM_PAINT.
  BeginPaint(window_, &paint);  // the class brush has erased the background
  for (const PaintArea& area : paintAreas_) {
    RECT overlap;
    if (IntersectRect(&overlap, &area.bounds, &paint.rcPaint)) area.onRepaint();
  }
  EndPaint(window_, &paint);
}

}  // namespace ui::win32
