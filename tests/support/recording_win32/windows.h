#pragma once
// The few Win32 calls the Win32 device makes, recorded instead of made, so
// that its own source, compiled against this header, shows on Linux which
// calls it makes and in what order.
#include <cstdint>
#include <string>
#include <vector>

using HWND = struct RecordedWindow*;
using HDC = struct RecordedContext*;
using HBRUSH = struct RecordedBrush*;
using HGDIOBJ = void*;
using COLORREF = std::uint32_t;
using BOOL = int;
using LONG = std::int32_t;  // 32 bits on Windows
struct RECT {
  LONG left, top, right, bottom;
};

namespace recording_win32 {

// Every call, in order: its name and, for a pixel, where.
struct Call {
  std::string name;
  int x = 0, y = 0;
};
std::vector<Call>& calls();
// The client size GetClientRect reports.
extern RECT clientArea;

}  // namespace recording_win32

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
COLORREF SetPixelV(HDC context, int x, int y, COLORREF colour);
BOOL GetClientRect(HWND window, RECT* rect);
HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC context, const RECT* rect, HBRUSH brush);
BOOL DeleteObject(HGDIOBJ object);
