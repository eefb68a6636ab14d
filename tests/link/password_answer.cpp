// SSH_ASKPASS for the tests that log in with the test headset's password: writes the first
// line of password_answer.txt beside this program and a line feed, and counts its calls in
// password_answer.log there, so a test can tell whether ssh asked at all.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path folder = std::filesystem::path(std::wstring(self, length)).parent_path();
  std::ofstream(folder / "password_answer.log", std::ios::app) << "asked\n";
  std::ifstream in(folder / "password_answer.txt");
  std::string password;
  if (!std::getline(in, password)) {
    return 1;
  }
  std::cout << password << "\n";
  return 0;
}
