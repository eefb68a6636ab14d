// The password prompt that ssh runs (through SSH_ASKPASS) for each question it asks: a yes/no
// task dialog for host-key confirmations, else the IDD_ASKPASS password dialog. The answer goes
// to standard output as UTF-8 plus a line feed; every buffer that held it is zeroed afterwards.
#pragma once

// Resource identifiers, shared with askpass.rc.
#define IDD_ASKPASS 101
#define IDC_ASKPASS_PROMPT 1001
#define IDC_ASKPASS_ANSWER 1002

#ifndef RC_INVOKED
#include <windows.h>

#include <string>

namespace vl {

// What askPass hands to the password dialog, and gets back when the user presses Connect.
struct PasswordPrompt {
  std::wstring prompt;
  std::wstring answer;
};

// Asks the question and writes the answer; returns the process exit code: 0 when an answer was
// written, 1 when the user refused or cancelled or the dialog could not be shown.
int askPass(const std::wstring& question);

// True exactly when SSH_ASKPASS_PROMPT is "confirm".
bool isConfirmPrompt();

// Dialog procedure of IDD_ASKPASS; the init parameter is a PasswordPrompt*.
INT_PTR CALLBACK passwordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vl
#endif
