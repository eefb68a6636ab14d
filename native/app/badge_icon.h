// Icons with the state dots: the window icons (the application icon under the dots) and the
// taskbar overlay (dots on a transparent square). GDI+ must be started.
#pragma once

#include <windows.h>

namespace vl {

// A new size x size icon that the caller destroys, or null when GDI+ cannot make it.
// overlay false draws `background` over the whole square first; overlay true leaves it clear
// and draws bigger dots. The recording dot lies over the live dot where both overlap.
HICON drawBadgeIcon(HICON background, int size, bool liveDot, bool recordingDot, bool overlay);

}  // namespace vl
