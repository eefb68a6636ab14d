/*
 * Composes the shell script that installs the app on the headset and interprets what it prints.
 * The template's three placeholders are filled with build-time addresses once, the result is
 * wrapped into a single remote command, and the output of that command is searched for a marker
 * line. The marker text stands both in the script and in the search below, so the two must change
 * together.
 */
#include "native/link/headset_installer.h"

#include <stdexcept>
#include <string_view>

#include "build_settings.h"
#include "native/link/text.h"

namespace vl {
namespace {

// The addresses go into the script unquoted, so they must be plain shell words.
constexpr bool isPlainAddress(std::string_view address) {
  // An empty address would pass the loop below and leave a flatpak command without its argument.
  if (address.empty()) {
    return false;
  }
  // Characters with a meaning to the shell are refused. With "?a=1&b=2" in an address, for
  // example, the & would end the flatpak command early and run it in the background.
  for (const char c : address) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ':' || c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
    if (!plain) {
      return false;
    }
  }
  return true;
}
// Checked by the compiler, so an unsuitable address stops the build instead of breaking the script
// on the headset.
static_assert(isPlainAddress(build::kFlatpakRepoUrl), "VL_FLATPAK_REPO_URL must be a plain address");
static_assert(isPlainAddress(build::kFlatpakRepoFileUrl), "VL_FLATPAK_REPOFILE_URL must be a plain address");
static_assert(isPlainAddress(build::kFlathubRepoFileUrl), "VL_FLATHUB_REPOFILE_URL must be a plain address");

// The script compares the registered remote with one trailing slash dropped, so the address it
// compares against must have none either: a remote added from our own description (which
// registers ".../repo/") would otherwise never match.
std::string comparedRepoUrl() {
  std::string url = build::kFlatpakRepoUrl;
  // Drops exactly one slash, as ${existing%/} does in the script: ".../repo/" becomes ".../repo".
  // The size test keeps a lone "/" from turning into an empty string.
  if (url.size() > 1 && url.back() == '/') {
    url.pop_back();
  }
  return url;
}

// Runs as the headset's desktop account; a root adb shell re-runs the same text as steamos.
constexpr char kTemplate[] = R"vl(# Canonical headset installer. Executed with bash -c over SSH or USB ADB.
set -euo pipefail
export LC_ALL=C
fail() { printf '%s\n' "$*" >&2; exit 1; }
trap 'rc=$?; printf "Installation failed (exit %s) while running: %s\n" "$rc" "$BASH_COMMAND" >&2' ERR
[ -r /etc/os-release ] || fail 'Cannot identify the connected headset operating system.'
. /etc/os-release
[ "${ID:-}" = steamos ] && { [ "${VARIANT_ID:-}" = vr ] || [ -e /dev/video99 ]; } || fail 'The connected device is not a Steam Frame running SteamOS.'
# ADB can supply a root shell. Install in the desktop account, never root’s Flatpak store.
if [ "$(id -u)" = 0 ]; then
    command -v runuser >/dev/null || fail 'Cannot switch from the USB root shell to the steamos desktop account.'
    exec runuser -u steamos -- bash -c "$BASH_EXECUTION_STRING"
fi
[ "$(id -un)" = steamos ] || fail 'Connect as steamos to install the app for the headset desktop account.'
export HOME=/home/steamos
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
# SSH/ADB shells may not inherit the desktop’s Flatpak application and icon paths.
export XDG_DATA_DIRS="$XDG_DATA_HOME/flatpak/exports/share:/var/lib/flatpak/exports/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export XDG_RUNTIME_DIR="/run/user/$(id -u)"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
for tool in flatpak flock timeout; do
    command -v "$tool" >/dev/null || fail "The headset is missing $tool. Update SteamOS and try again."
done
mkdir -p "$XDG_DATA_HOME/vistrel"
exec 9>"$XDG_DATA_HOME/vistrel/install.lock"
flock -n 9 || fail 'Another Vistrel installation is already in progress. Wait for it to finish.'
app=com.ambergale.Vistrel
printf 'Preparing the Vistrel source…\n'
# Do not silently use a different repository registered under our source name.
existing=$(flatpak remotes --user --columns=name,url | awk '$1 == "vistrel" {print $2}')
[ -z "$existing" ] || [ "${existing%/}" = @REPO_URL@ ] || fail 'The vistrel source points to a different URL. Remove or rename it in Discover Settings, then retry.'
timeout --kill-after=10s 120s flatpak remote-add --user --if-not-exists --from vistrel @REPO_FILE_URL@
result=already-installed
if ! flatpak info --user "$app" >/dev/null 2>&1 && ! flatpak info --system "$app" >/dev/null 2>&1; then
    printf 'Installing Vistrel and its desktop runtime. This may take several minutes…\n'
    timeout --kill-after=10s 120s flatpak remote-add --user --if-not-exists --from flathub @FLATHUB_FILE_URL@
    timeout --kill-after=10s 1500s flatpak install --user --noninteractive --assumeyes vistrel "$app//stable"
    result=installed
fi
flatpak info "$app" >/dev/null || fail 'Flatpak did not confirm the installed application.'
desktop="exports/share/applications/$app.desktop"
[ -f "$XDG_DATA_HOME/flatpak/$desktop" ] || [ -f "/var/lib/flatpak/$desktop" ] || fail 'The application is installed but its desktop launcher is missing. Repair it in Discover and try again.'
# Refresh KDE's launcher cache when available; a sleeping desktop need not block installation.
if command -v kbuildsycoca6 >/dev/null && [ -S "$XDG_RUNTIME_DIR/bus" ]; then
    timeout 20s kbuildsycoca6 --noincremental >/dev/null 2>&1 || true
fi
printf '\nVISTREL_INSTALL_RESULT=%s\n' "$result"
)vl";

// The order of the replacements does not matter: no placeholder contains another, and a plain
// address cannot contain an @. In the script, set -e and fail end the run at the first unhandled
// error, so the marker line is reached only after the application and its launcher have been
// found.
std::string buildScript() {
  std::string script = kTemplate;
  replaceAll(script, "@REPO_URL@", comparedRepoUrl());
  replaceAll(script, "@REPO_FILE_URL@", build::kFlatpakRepoFileUrl);
  replaceAll(script, "@FLATHUB_FILE_URL@", build::kFlathubRepoFileUrl);
  return script;
}

}  // namespace

// Built on the first call, which C++ makes safe across threads; the reference stays valid until
// the program exits.
const std::string& installerScript() {
  static const std::string script = buildScript();
  return script;
}

// The script must run through bash -c: its root branch starts itself again from
// BASH_EXECUTION_STRING, which bash sets only in that mode. The limits inside the script add up to
// 120 + 120 + 1500 + 20 = 1760 seconds, under the 1800 here, so a stuck download normally hits its
// own limit first and the script can still report which command failed.
std::string installerCommand() {
  return "timeout --signal=TERM --kill-after=10s 1800 bash -c " + shellQuote(installerScript());
}

std::string installerResultMessage(const std::string& output) {
  // The line breaks on both sides make this match a whole line. The script prints the leading one
  // itself, so the marker starts a new line even after unfinished output, and output cut off
  // before the final one counts as unconfirmed.
  if (output.find("\nVISTREL_INSTALL_RESULT=already-installed\n") != std::string::npos) {
    return "Vistrel is already installed. Open it from the headset's KDE Launcher. Discover handles updates.";
  }
  if (output.find("\nVISTREL_INSTALL_RESULT=installed\n") != std::string::npos) {
    return "Vistrel is installed. Open it from the headset's KDE Launcher to record directly without SSH. "
           "Discover handles updates.";
  }
  // Reached even when the command exited with 0, since a clean exit without the marker does not
  // prove that the script ran to its end.
  throw std::runtime_error("The headset did not confirm the installation. Check Discover and retry.");
}

}  // namespace vl
