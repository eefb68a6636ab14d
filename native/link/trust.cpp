#include "native/link/trust.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "native/link/text.h"

namespace vl {

std::string ed25519KeyData(const std::string& publicKeyText) {
  std::istringstream words(publicKeyText);
  std::string type;
  std::string data;
  words >> type >> data;
  static const std::regex base64(R"([A-Za-z0-9+/]{68})");
  if (type != "ssh-ed25519" || !std::regex_match(data, base64)) {
    throw std::runtime_error("Invalid Vistrel public key");
  }
  return data;
}

std::string trustScript(const std::string& keyData) {
  // Runs as the SSH user. The umask keeps everything created private; a key listed after
  // options (field 2 the type, field 3 the data) also counts as present, a commented-out one
  // does not, since sshd ignores it. The leading line feed keeps the new entry on its own line
  // when the file's last line has none.
  return "umask 077\n"
         "[ ! -L \"$HOME/.ssh\" ] || exit 1\n"
         "mkdir -p -- \"$HOME/.ssh\" && chmod 700 \"$HOME/.ssh\" || exit 1\n"
         "keys=\"$HOME/.ssh/authorized_keys\"\n"
         "[ ! -L \"$keys\" ] && { [ ! -e \"$keys\" ] || [ -f \"$keys\" ]; } || exit 1\n"
         "exec 9>>\"$keys\" || exit 1\n"
         "flock -x -w 5 9 || exit 1\n"
         "chmod 600 \"$keys\" || exit 1\n"
         "key_data=" + shellQuote(keyData) + "\n"
         "if ! awk -v key=\"$key_data\" '$1 ~ /^#/ { next } ($1 == \"ssh-ed25519\" && $2 == key) || "
         "($2 == \"ssh-ed25519\" && $3 == key) { found=1 } END { exit !found }' \"$keys\"; "
         "then printf '\\nrestrict,pty %s Vistrel\\n' " + shellQuote("ssh-ed25519 " + keyData) + " >&9; fi";
}

}  // namespace vl
