// A small program for the signature tests. When started with VL_SAMPLE_OUT set, it writes its
// command line (UTF-16) into that file, so a test can see that it was started and with what;
// with VL_SAMPLE_SIGNATURE set, it writes "signed" or "unsigned" there: whether the image it
// runs from carries a signature at all, so a test can tell which of two files was started.
#include <windows.h>

namespace {

bool writeFile(const wchar_t* path, const void* bytes, DWORD size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool done = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return done;
}

// The certificate table is appended to the file, but its place is in the mapped headers.
bool imageIsSigned() {
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0;
}

}  // namespace

int wmain() {
  wchar_t out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VL_SAMPLE_SIGNATURE", out, MAX_PATH) != 0) {
    const char* state = imageIsSigned() ? "signed" : "unsigned";
    if (!writeFile(out, state, static_cast<DWORD>(lstrlenA(state)))) {
      return 1;
    }
  }
  if (GetEnvironmentVariableW(L"VL_SAMPLE_OUT", out, MAX_PATH) == 0) {
    return 0;
  }
  const wchar_t* line = GetCommandLineW();
  return writeFile(out, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t))) ? 0 : 1;
}
