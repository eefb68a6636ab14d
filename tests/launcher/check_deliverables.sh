#!/usr/bin/env bash
# Checks the built deliverables from the outside: x86-64 PE32+ files that need only Windows'
# own DLLs (no libstdc++, libgcc or libwinpthread beside them), the setup program only known
# DLLs, and the application library's single export.   check_deliverables.sh PROGRAM_DIR
set -euo pipefail
dir=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
status=0
fail() { echo "FAIL: $*"; status=1; }

# What Windows itself provides; anything else would have to ship beside the program.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|uxtheme|dwmapi|gdiplus|shlwapi|ws2_32|bcrypt|crypt32|wintrust|mfplat|mfreadwrite|mf|windowscodecs|msvcrt|ntdll|version|propsys|api-ms-win-.*)\.dll$'

for file in Vistrel.exe VistrelAskPass.exe Vistrel.Native.dll Vistrel.Camera.dll Vistrel.CameraSetup.exe; do
  path=$dir/$file
  [ -f "$path" ] || { fail "$file missing"; continue; }
  kind=$(file -b "$path")
  case $file in
    *.exe) [[ $kind == "PE32+ executable (GUI) x86-64"* ]] || fail "$file is: $kind" ;;
    *.dll) [[ $kind == "PE32+ executable (DLL) (GUI) x86-64"* ]] || fail "$file is: $kind" ;;
  esac
  while read -r dll; do
    lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
    [[ $lower =~ $allowed ]] || fail "$file needs $dll"
  done < <("$objdump" -p "$path" | sed -n 's/^\s*DLL Name: //p')
done

# The elevated setup program imports only Windows' known DLLs (ntdll aside), which always come
# from the system folder; any other would first be looked for in its own folder.
known='^(advapi32|clbcatq|combase|comdlg32|coml2|difxapi|gdi32|gdiplus|imagehlp|imm32|kernel32|msctf|msvcrt|normaliz|nsi|ntdll|ole32|oleaut32|psapi|rpcrt4|sechost|setupapi|shcore|shell32|shlwapi|user32|wldap32|ws2_32)\.dll$'
while read -r dll; do
  lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
  [[ $lower =~ $known ]] || fail "Vistrel.CameraSetup.exe imports $dll, which is not a known DLL: load it at run time from the system folder"
done < <("$objdump" -p "$dir/Vistrel.CameraSetup.exe" | sed -n 's/^\s*DLL Name: //p')

# Exactly one export, VistrelMain, by name with ordinal 1.
exports=$("$objdump" -p "$dir/Vistrel.Native.dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep '\[' | grep -v Table || true)
base=$("$objdump" -p "$dir/Vistrel.Native.dll" | sed -n 's/^Ordinal Base\s*//p')
[ "$(printf '%s\n' "$exports" | sed 's/^\s*//')" = "[   0] VistrelMain" ] || fail "exports: $exports"
[ "$base" = 1 ] || fail "ordinal base $base"
# The camera media source exports only what COM asks of an in-process server.
camera=$("$objdump" -p "$dir/Vistrel.Camera.dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep '\[' | grep -v Table | sed 's/^\s*//' || true)
[ "$camera" = "$(printf '[   0] DllCanUnloadNow\n[   1] DllGetClassObject')" ] || fail "camera exports: $camera"
# The launchers load the library at run time only.
for file in Vistrel.exe VistrelAskPass.exe; do
  if "$objdump" -p "$dir/$file" | grep -qi 'DLL Name: Vistrel.Native'; then
    fail "$file imports the application library"
  fi
done

[ $status = 0 ] && echo "deliverables ok"
exit $status
