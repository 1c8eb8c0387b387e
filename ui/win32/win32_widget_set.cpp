/*
 * Connects the component layer to Windows: finds resources in the executable, opens form windows,
 * shows fatal errors and handles one queued message per ProcessNextEvent call.
 */
#include "ui/win32/win32_widget_set.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "resources/program_name.h"
#include "ui/win32/utf16.h"
#include "ui/win32/win32_window.h"

namespace ui::win32 {
Win32WidgetSet::Win32WidgetSet() : classRegistered_(Win32Window::registerClass()) {}

std::string_view Win32WidgetSet::Resource(std::string_view name) {
  const HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, toUtf16(std::string(name)).c_str(), RT_RCDATA);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {};
  // The view points into the loaded module itself, so nothing is copied or freed.
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

std::unique_ptr<NativeWindow> Win32WidgetSet::OpenWindow(const WindowParams& params, WindowEvents& events) {
  if (!classRegistered_) throw std::runtime_error("Windows did not register the window class of the form");
  return std::make_unique<Win32Window>(params, events);
}

void Win32WidgetSet::ShowFatalError(const std::string& message) {
  MessageBoxW(nullptr, toUtf16(message).c_str(), toUtf16(resources::kProgramName).c_str(), MB_OK | MB_ICONERROR);
}

void Win32WidgetSet::ProcessNextEvent() {
  MSG message;
  // Zero means WM_QUIT and -1 an error; in both cases there is nothing to dispatch.
  if (GetMessageW(&message, nullptr, 0, 0) <= 0) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

}  // namespace ui::win32

ui::WidgetSet& ui::PlatformWidgetSet() {
  // Built on the first call, which also registers the window class before a form can be opened.
  static win32::Win32WidgetSet widgetSet;
  return widgetSet;
}
