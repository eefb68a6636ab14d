// Temporary definitions of the App operations that are not written yet, so that the
// application library links. Each owner deletes its bodies here when the real ones land.
#include "native/app/app.h"

namespace vl {

// --- shell14: taskbar and jump list ---
void App::updateShell(bool) {}
HICON App::badgeIcon(int, bool, bool, bool) { return nullptr; }

}  // namespace vl
