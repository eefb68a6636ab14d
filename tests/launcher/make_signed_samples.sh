#!/usr/bin/env bash
# Makes the signature test files: test certificates made here with openssl, and copies of a
# small program signed with osslsigncode.
#   make_signed_samples.sh SAMPLE_EXE SAMPLE_DLL OUT_DIR PUBLISHER_NAME
# Every leaf is issued by a test root made here; Wine accepts such a chain (see the tests).
set -euo pipefail
sample=$1
library=$2
out=$3
publisher=$4

rm -rf "$out"
mkdir -p "$out/keys"
keys=$out/keys

# A subject for openssl's -subj: "/" "=" "+" and "\" in the name are escaped.
subject() {
  local name=$1
  name=${name//\\/\\\\}
  name=${name//\//\\/}
  name=${name//=/\\=}
  name=${name//+/\\+}
  printf '/CN=%s' "$name"
}

cat >"$keys/ext.cnf" <<'CNF'
[leaf]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

# root NAME FILE_STEM
root() {
  openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "$(subject "$1")" \
    -keyout "$keys/$2.key" -out "$keys/$2.pem" -config /dev/null \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
}

# leaf NAME FILE_STEM ROOT_STEM: a code-signing certificate, and the chain leaf + root.
leaf() {
  openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "$(subject "$1")" \
    -keyout "$keys/$2.key" -out "$keys/$2.csr" -config /dev/null 2>/dev/null
  openssl x509 -req -in "$keys/$2.csr" -CA "$keys/$3.pem" -CAkey "$keys/$3.key" -CAcreateserial \
    -sha256 -days 3650 -extfile "$keys/ext.cnf" -extensions leaf -out "$keys/$2.pem" 2>/dev/null
  cat "$keys/$2.pem" "$keys/$3.pem" >"$keys/$2.chain.pem"
  # The name must have come through exactly, blanks included.
  local got
  got=$(openssl x509 -in "$keys/$2.pem" -noout -subject -nameopt utf8,sep_multiline,esc_2253 | sed -n 's/^ *CN=//p')
  if [ "$got" != "$(printf '%s' "$1" | sed 's/ $/\\ /')" ]; then
    echo "certificate $2 has the name [$got], not [$1]" >&2
    exit 1
  fi
}

# sign LEAF_STEM OUTPUT_FILE [INPUT_FILE]
sign() {
  osslsigncode sign -certs "$keys/$1.chain.pem" -key "$keys/$1.key" -h sha256 -n "Vistrel test" \
    -in "${3:-$sample}" -out "$2" >/dev/null
}

# A name that differs from the publisher's only in letter case.
other_case=$(printf '%s' "$publisher" | tr '[:lower:][:upper:]' '[:upper:][:lower:]')

root "Vistrel Test Root" root
root "$publisher" publisher-root
leaf "$publisher" good root
leaf "Other Publisher Ltd" other root
leaf "$other_case" case root
leaf "$publisher " blank root
leaf "Other Publisher Ltd" other-under-publisher-root publisher-root

cp "$sample" "$out/unsigned.exe"
sign good "$out/signed.exe"
sign other "$out/other-publisher.exe"
sign case "$out/other-case.exe"
sign blank "$out/trailing-blank.exe"
sign other-under-publisher-root "$out/publisher-root-only.exe"
# The signed program with one byte of its code changed after signing.
cp "$out/signed.exe" "$out/tampered.exe"
byte=$(od -An -tu1 -j 1100 -N 1 "$out/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$out/tampered.exe" bs=1 seek=1100 conv=notrunc status=none
# Signed by the publisher but no program: starting it fails.
sign good "$out/signed-library.dll" "$library"
touch "$out/stamp"
