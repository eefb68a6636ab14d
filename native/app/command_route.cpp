#include "native/app/command_route.h"

namespace vl {

CommandRoute routeCommand(int id, int code, const CommandState& s) {
  if (s.updating || (code != 0 && code != 1)) return CommandRoute::Ignore;
  if (id >= 400 && id <= 405) return CommandRoute::SectionHeader;
  if (id >= 200 && id <= 202 && !s.buttonEnabled) return CommandRoute::Ignore;
  switch (id) {
    case 200: return CommandRoute::Stream;
    case 201: return CommandRoute::Record;
    case 202: return CommandRoute::Screenshot;
    case 203: return CommandRoute::FullScreen;
    case 204: return CommandRoute::ToggleSettings;
    // A download from the captures menu would clear recording while the recording goes on.
    case 220: return s.busy || s.recording ? CommandRoute::Ignore : CommandRoute::Captures;
    case 221: return CommandRoute::ShowLastCapture;
    case 222: return CommandRoute::SetupGuide;
    case 223: return CommandRoute::SampleVideo;
    case 224: return CommandRoute::Trust;
    case 226: return CommandRoute::CheckUpdates;
    case 227: return CommandRoute::AutomaticUpdates;
    case 230: return s.busy || s.recording || s.installing ? CommandRoute::Ignore : CommandRoute::Install;
    // The box never reads the panel back; it works while connected too.
    case 231: return s.cameraBusy ? CommandRoute::Ignore : CommandRoute::VirtualWebcam;
    default: return s.connected ? CommandRoute::Ignore : CommandRoute::SettingsControl;
  }
}

}  // namespace vl
