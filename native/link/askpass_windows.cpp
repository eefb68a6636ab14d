#include <windows.h>
#include <commctrl.h>

#include "native/link/askpass.h"
#include "native/link/text.h"

namespace vl {
namespace {

constexpr wchar_t kConfirmVariable[] = L"SSH_ASKPASS_PROMPT";

template <typename Char>
void zero(std::basic_string<Char>& text) {
  SecureZeroMemory(text.data(), text.size() * sizeof(Char));
}

bool askYesNo(const std::wstring& question) {
  int button = 0;
  const HRESULT hr = TaskDialog(nullptr, nullptr, L"Vistrel \u00B7 Verify headset", L"Trust this headset?",
                                question.c_str(), TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, TD_WARNING_ICON, &button);
  return SUCCEEDED(hr) && button == IDYES;
}

// The module that holds the dialog resource: the one this code is linked into, not the
// program that loaded it.
HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&passwordDialogProc), &module);
  return module;
}

}  // namespace

bool isConfirmPrompt() {
  wchar_t value[32];
  const DWORD length = GetEnvironmentVariableW(kConfirmVariable, value, 32);
  // A value that does not fit returns the needed size (32 or more).
  return length < 32 && std::wstring(value, length) == L"confirm";
}

int askPass(const std::wstring& question) {
  std::string out;
  if (question.find(L"yes/no") != std::wstring::npos || isConfirmPrompt()) {
    if (!askYesNo(question)) {
      return 1;
    }
    out = "yes\n";
  } else {
    PasswordPrompt prompt{question, {}};
    const INT_PTR result = DialogBoxParamW(thisModule(), MAKEINTRESOURCEW(IDD_ASKPASS), nullptr, passwordDialogProc,
                                           reinterpret_cast<LPARAM>(&prompt));
    if (result != IDOK) {
      zero(prompt.answer);
      return 1;
    }
    std::string answer = toUtf8(prompt.answer);
    zero(prompt.answer);
    // One allocation of the final size, so no copy of the answer is left behind by a regrowth.
    out.reserve(answer.size() + 1);
    out.append(answer);
    out.push_back('\n');
    zero(answer);
  }
  DWORD written = 0;
  // A closed standard output is not reported: ssh then simply reads no answer.
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  zero(out);
  return 0;
}

INT_PTR CALLBACK passwordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* prompt = reinterpret_cast<PasswordPrompt*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetDlgItemTextW(dialog, IDC_ASKPASS_PROMPT, prompt->prompt.c_str());
      SendDlgItemMessageW(dialog, IDC_ASKPASS_ANSWER, EM_LIMITTEXT, 1024, 0);
      SetForegroundWindow(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* prompt = reinterpret_cast<PasswordPrompt*>(GetWindowLongPtrW(dialog, DWLP_USER));
        wchar_t buffer[1025];
        const UINT length = GetDlgItemTextW(dialog, IDC_ASKPASS_ANSWER, buffer, 1025);
        zero(prompt->answer);
        prompt->answer.assign(buffer, length);
        SecureZeroMemory(buffer, sizeof buffer);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace vl
