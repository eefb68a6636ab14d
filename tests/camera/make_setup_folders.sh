#!/usr/bin/env bash
# Program folders for the setup program's tests: the setup program beside no camera library, an
# unsigned one, one signed by another publisher and one signed by the publisher (the test
# certificates of tests/launcher/make_signed_samples.sh), and an unsigned one with a library
# that approves everything planted as WINTRUST.dll and CRYPT32.dll.
#   make_setup_folders.sh SETUP_EXE CAMERA_DLL KEYS_DIR OUT_DIR PLANTED_DLL
set -euo pipefail
setup=$1
library=$2
keys=$3
out=$4
planted=$5

rm -rf "$out"
for folder in missing unsigned other signed planted; do
  mkdir -p "$out/setup-$folder"
  cp "$setup" "$out/setup-$folder/"
done
cp "$library" "$out/setup-unsigned/Vistrel.Camera.dll"
cp "$library" "$out/setup-planted/Vistrel.Camera.dll"
cp "$planted" "$out/setup-planted/WINTRUST.dll"
cp "$planted" "$out/setup-planted/CRYPT32.dll"
# sign LEAF_STEM FOLDER
sign() {
  osslsigncode sign -certs "$keys/$1.chain.pem" -key "$keys/$1.key" -h sha256 -n "Vistrel test" \
    -in "$library" -out "$out/setup-$2/Vistrel.Camera.dll" >/dev/null
}
sign other other
sign good signed
touch "$out/stamp"
