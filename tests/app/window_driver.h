// Drives the real Vistrel.exe from a test process: starts it from a program folder, finds its
// windows and controls, sends input and messages, and reads what it shows back as pixels
// (BitBlt from the window's DC; PrintWindow draws nothing under Wine), saved as PNGs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace vl::test {

// Z:-prefixed folders the test CMake passes in the environment: VL_APP_PROGRAM_DIR (the
// program folder to start Vistrel.exe from) and VL_PICTURES_DIR (where PNGs for people go).
std::wstring environmentFolder(const wchar_t* name);

// Waits up to timeoutMs for done(), dispatching this thread's messages meanwhile.
bool waitFor(const std::function<bool()>& done, DWORD timeoutMs);

// One started program; ended (closed, then killed after a grace) when it goes.
class RunningProgram {
 public:
  RunningProgram(const std::wstring& exe, const std::vector<std::wstring>& args,
                 const std::wstring& directory, WORD showCommand = SW_SHOWNORMAL);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD startError() const { return startError_; }  // GetLastError of a failed start
  DWORD id() const { return id_; }
  HANDLE handle() const { return process_; }
  // The visible top-level window of this process with that class (and title, when given),
  // waiting up to timeoutMs; null when none came.
  HWND window(const wchar_t* className, const wchar_t* title = nullptr,
              DWORD timeoutMs = 20000) const;
  // The exit code once the program has ended within timeoutMs, else STILL_ACTIVE.
  DWORD waitExit(DWORD timeoutMs);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  DWORD startError_ = 0;
};

// The first descendant of parent with that control id, or null.
HWND findControl(HWND parent, int id);
std::wstring windowText(HWND window);

// WM_COPYDATA with these fields, sent and waited for; the window's reply.
LRESULT sendCopyData(HWND window, ULONG_PTR tag, const void* data, DWORD size);

// SendInput: the keys pressed in order and released in reverse (e.g. Ctrl, Shift, 'R').
void pressKeys(std::initializer_list<WORD> virtualKeys);
void typeText(const std::wstring& text);
// Absolute mouse moves and a left click, in screen pixels.
void moveMouse(int x, int y);
void click(int x, int y);

// What a window shows: its client area, top-down BGRA.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;

  // Blue, green, red of one pixel as 0xRRGGBB.
  std::uint32_t rgb(int x, int y) const;
};

// The window's client area, read with BitBlt from its DC (the screen's content there).
Picture capture(HWND window);
// The part of a window's picture that a child window covers (a child's own DC reads black
// under Wine).
Picture childPart(const Picture& parentPicture, HWND parent, HWND child);
// Saved as PNG; the folder is created.
void savePicture(const Picture& picture, const std::filesystem::path& path);

// Where a line of text drawn by the program appears inside area: the text is drawn here with
// the same font and compared with the picture as ink masks (pixels nearer to the text colour
// than to the background). agreement: shared ink / all ink of either mask, at the best place.
struct TextSearch {
  std::wstring text;
  std::wstring face = L"Segoe UI";
  int pixelHeight = 14;  // the font's character height in pixels (CreateFontW's -height)
  int weight = 400;
  std::uint32_t textRgb = 0x191F28;
  std::uint32_t backgroundRgb = 0xF6F7F9;
};
struct TextMatch {
  double agreement = 0;
  int x = 0;
  int y = 0;
};
TextMatch findText(const Picture& picture, const RECT& area, const TextSearch& search);

}  // namespace vl::test
