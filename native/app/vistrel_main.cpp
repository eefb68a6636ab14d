/*
 * Starts the process-wide Windows services, picks one mode from the command line, runs it and
 * returns its result as the exit code. Modes are the window, the password prompt and several
 * self-tests, all reached through runMode. A std::exception from a mode, or a failed Media
 * Foundation start, ends in reportFailure and exit code 1. The services are shut down after the
 * mode has returned, so nothing a mode creates on its stack outlives them.
 */
#include "native/app/vistrel_main.h"

#include <winsock2.h>
// winsock2.h before windows.h.
#include <windows.h>
// windows.h first.
#include <commctrl.h>
#include <mfapi.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/app/app.h"
#include "native/app/mode_choice.h"
#include "native/app/text_file.h"
#include "native/link/askpass.h"
#include "native/link/headset_installer.h"
#include "native/link/names.h"
#include "native/link/settings.h"
#include "native/link/text.h"
#include "native/media/camera_test.h"
#include "native/media/media_test.h"
#include "native/session/session_test.h"

namespace vl {
namespace {

constexpr char kMediaFoundationMissing[] =
    "Windows Media Foundation could not start. On Windows N, install the Media Feature Pack.";

void setEnvironment(const wchar_t* name, const std::wstring& value) {
  SetEnvironmentVariableW(name, value.c_str());
}

// ssh asks its questions through the password-prompt copy of the launcher.
void setAskPassEnvironment() {
  setEnvironment(L"SSH_ASKPASS", (exeDir() / L"VistrelAskPass.exe").wstring());
  // With "force", ssh uses the askpass program even when a terminal is available.
  setEnvironment(L"SSH_ASKPASS_REQUIRE", L"force");
}

int runPasswordPrompt(const std::vector<std::wstring>& args) {
  // ssh passes its prompt text as the first argument; the fixed text covers a start without one.
  return askPass(args.size() >= 2 ? args[1] : L"SSH password");
}

int runInstallerTest(const std::vector<std::wstring>& args) {
  // Reads args[2] directly, so chooseMode may pick this mode only when at least three arguments
  // exist, the program name included.
  const Settings settings = installerTestSettings(toUtf8(args[2]));
  setAskPassEnvironment();
  // Opened (and emptied) before the installer runs, so a failed run leaves an empty report.
  std::ofstream report(appDataDir() / L"install-test.txt", std::ios::binary | std::ios::trunc);
  // The stream is binary, so the line ends are converted here rather than by the stream.
  const std::string bytes = windowsLineEnds(installHeadsetApp(settings));
  report.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  report.close();
  return 0;
}

int runSessionTest(const std::vector<std::wstring>& args) {
  const std::string extra = args.size() >= 6 ? toUtf8(args[5]) : std::string();
  // A null pointer means the sixth argument was not given, which sessionTestSettings can tell
  // apart from one given but empty. `extra` is a named local so that the pointer stays valid
  // during the call.
  const Settings settings =
      sessionTestSettings(toUtf8(args[2]), toUtf8(args[3]), args.size() >= 6 ? &extra : nullptr);
  return sessionTest(settings, std::filesystem::path(args[4]));
}

int runCameraTest(const std::vector<std::wstring>& args) {
  return cameraTest(std::filesystem::path(args[2]), std::filesystem::path(args[3]));
}

int runMediaTest(const std::vector<std::wstring>& args) {
  return mediaTest(std::filesystem::path(args[2]), std::filesystem::path(args[3]));
}

int runWindow(const std::vector<std::wstring>& args, HINSTANCE instance, int showCommand,
              const UpdaterApi* updater) {
  // The environment is set before the App exists, so that each child process that inherits it, ssh
  // included, sees these values.
  setAskPassEnvironment();
  // Older ssh clients use the askpass program only when DISPLAY is set; for them it matters that
  // it has a value, not which one.
  setEnvironment(L"DISPLAY", L"Vistrel");
  App app;
  return app.run(instance, showCommand, sampleVideoRequested(args), updater, actionVerb(args));
}

int runMode(const std::vector<std::wstring>& args, HINSTANCE instance, int showCommand,
            const UpdaterApi* updater) {
  switch (chooseMode(args)) {
    case Mode::PasswordPrompt:
      return runPasswordPrompt(args);
    case Mode::CameraTest:
      return runCameraTest(args);
    case Mode::InstallerTest:
      return runInstallerTest(args);
    case Mode::SessionTest:
      return runSessionTest(args);
    case Mode::MediaTest:
      return runMediaTest(args);
    case Mode::Window:
      break;
  }
  // Only Mode::Window breaks out of the switch; the other modes return from it directly.
  return runWindow(args, instance, showCommand, updater);
}

// last-error.txt always; the message box only for a start without arguments, since every
// other start (prompt, self-tests, "--action", "--demo") has a caller that reads the file.
void reportFailure(const char* what, bool withoutArguments) {
  // Caught here so that a failed report neither hides the message box nor escapes from
  // VistrelMain's handler, which would skip the cleanup.
  try {
    writeTextFile(appDataDir() / L"last-error.txt", what);
  } catch (const std::exception&) {
    // Without the data folder there is nowhere to write the report.
  }
  if (withoutArguments) {
    MessageBoxW(nullptr, fromUtf8(what).c_str(), L"Vistrel", MB_ICONERROR);
  }
}

}  // namespace
}  // namespace vl

extern "C" int VistrelMain(HINSTANCE instance, int showCommand, const vl::UpdaterApi* updater) {
  // Steps whose results are not checked: each only improves how the program looks or behaves.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetCurrentProcessExplicitAppUserModelID(L"app.vistrel.desktop");
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
  WSADATA winsock = {};
  WSAStartup(MAKEWORD(2, 2), &winsock);
  // The result is only kept here and checked inside the try block, so that a failure is reported
  // like any other error.
  const HRESULT mediaFoundation = MFStartup(MF_VERSION, MFSTARTUP_FULL);

  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // With argc 0 the vector below is built from an empty range, so the null pointer is never read.
  if (argv == nullptr) {
    argc = 0;
  }
  int result = 1;
  try {
    vl::checkHr(mediaFoundation, vl::kMediaFoundationMissing);
    const std::vector<std::wstring> args(argv, argv + argc);
    result = vl::runMode(args, instance, showCommand, updater);
  } catch (const std::exception& error) {
    // argc counts the program name, so 1 means a start without arguments.
    vl::reportFailure(error.what(), argc <= 1);
    result = 1;
  }

  // `args` held its own copies of the strings, and it is gone by now, so the block can be
  // released.
  if (argv != nullptr) {
    LocalFree(argv);
  }
  // Undoes the starts above in reverse order, with COM last because it was started first.
  MFShutdown();
  WSACleanup();
  CoUninitialize();
  return result;
}
