// PC trust: this PC's own SSH identity (an Ed25519 key pair in the application data folder)
// and the headset script that lists its public half once in the SSH user's authorized_keys.
#pragma once

#include <string>

#include "native/link/settings.h"

namespace vl {

// The Base64 key data of an ed25519 public key file's text ("ssh-ed25519 <68 Base64> [comment]");
// throws std::runtime_error "Invalid Vistrel public key" for anything else.
std::string ed25519KeyData(const std::string& publicKeyText);

// The headset script that appends "restrict,pty ssh-ed25519 <key data> Vistrel" to
// ~/.ssh/authorized_keys unless the key is already listed; it refuses linked .ssh folders and
// key files, and serialises concurrent runs with a file lock. `keyData` as ed25519KeyData gives it.
std::string trustScript(const std::string& keyData);

#ifdef _WIN32
// Makes the key pair in appDataDir() when id_ed25519 is missing (ssh-keygen.exe), limits the
// private key to the current user, and runs trustScript on the headset at `headsetAddress`.
// Throws std::runtime_error with the user's message; over USB at once.
void trustHeadset(const Settings& settings, const std::string& headsetAddress);
#endif

}  // namespace vl
