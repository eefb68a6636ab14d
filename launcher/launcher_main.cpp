// Vistrel.exe, and the same program as VistrelAskPass.exe for ssh's password questions.
#include <windows.h>

#include "launcher/launcher.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return vl::runLauncher(instance, showCommand);
}
