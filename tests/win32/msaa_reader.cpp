// Reads the Windows program's window through MSAA (oleacc), as a screen
// reader does: starts the program named on the command line, finds its
// form by the caption, and checks what AccessibleObjectFromWindow gives
// for the form and its button. Run under Wine by the Linux tests; prints
// what it found, and exits 0 when the names are right, 1 otherwise.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

std::string utf8(const wchar_t* text) {
  if (!text) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void expect(bool ok, const char* what, const std::string& found) {
  std::printf("%s %s: \"%s\"\n", ok ? "ok  " : "FAIL", what, found.c_str());
  if (!ok) ++failures;
}

IAccessible* objectOf(HWND window, LONG id) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(id), IID_IAccessible,
                                        reinterpret_cast<void**>(&object))))
    return nullptr;
  return object;
}

VARIANT self() {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = CHILDID_SELF;
  return child;
}

std::string nameOf(IAccessible* object, HRESULT& result) {
  BSTR name = nullptr;
  result = object->get_accName(self(), &name);
  const std::string text = result == S_OK ? utf8(name) : "";
  SysFreeString(name);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: msaa_reader PROGRAM.exe\n");
    return 2;
  }
  CoInitialize(nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  if (!CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start the program\n");
    return 2;
  }
  WaitForInputIdle(process.hProcess, 30000);
  HWND form = nullptr;
  for (int i = 0; i < 600 && !(form = FindWindowW(nullptr, L"Form1")); ++i) Sleep(50);
  if (!form) {
    std::fprintf(stderr, "no window \"Form1\"\n");
    TerminateProcess(process.hProcess, 1);
    return 2;
  }

  wchar_t caption[64] = {};
  GetWindowTextW(form, caption, 64);
  expect(utf8(caption) == "Form1", "the form's window text", utf8(caption));

  HRESULT result = S_OK;
  // The client object names a window by its text; Wine's window object
  // (OBJID_WINDOW, the frame around it) gives no name, Windows' the caption.
  if (IAccessible* client = objectOf(form, OBJID_CLIENT)) {
    const std::string name = nameOf(client, result);
    expect(name == "Form1", "the form's MSAA name", name);
    client->Release();
  } else {
    expect(false, "the form's MSAA object", "none");
  }
  if (IAccessible* window = objectOf(form, OBJID_WINDOW)) {
    const std::string name = nameOf(window, result);
    std::printf("     the form's window object's name: \"%s\"\n", name.c_str());
    window->Release();
  }

  HWND button = FindWindowExW(form, nullptr, L"Button", nullptr);
  if (IAccessible* object = button ? objectOf(button, OBJID_CLIENT) : nullptr) {
    const std::string name = nameOf(object, result);
    expect(name == "Нарисовать", "the button's MSAA name", name);
    VARIANT role;
    VariantInit(&role);
    if (object->get_accRole(self(), &role) == S_OK && role.vt == VT_I4)
      std::printf("     the button's MSAA role: %ld%s\n", role.lVal,
                  role.lVal == ROLE_SYSTEM_PUSHBUTTON ? " (push button)" : "");
    BSTR action = nullptr;
    const HRESULT given = object->get_accDefaultAction(self(), &action);
    // Windows' button gives "Press"; Wine's oleacc gives none (S_FALSE).
    if (given == S_OK && action)
      expect(utf8(action) == "Press", "the button's default action", utf8(action));
    else
      std::printf("     the button's default action: none given here (0x%08lx)\n", static_cast<unsigned long>(given));
    SysFreeString(action);
    object->Release();
  } else {
    expect(false, "the button's MSAA object", "none");
  }

  PostMessageW(form, WM_CLOSE, 0, 0);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  expect(code == 0, "the program's exit code", std::to_string(code));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}
