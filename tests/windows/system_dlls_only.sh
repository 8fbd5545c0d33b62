#!/bin/sh
# Fails when the Windows program imports a DLL that Windows does not bring
# with it, and prints its size.
# Usage: system_dlls_only.sh OBJDUMP PROGRAM
set -eu
objdump=$1
program=$2
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$(basename "$program"): $(($(stat -c %s "$program") / 1024)) KiB, imports:" $dlls
foreign=$(echo "$dlls" | grep -v -i -x -e kernel32.dll -e msvcrt.dll -e user32.dll -e advapi32.dll || true)
if [ -n "$foreign" ]; then
  echo "not a system DLL:" $foreign >&2
  exit 1
fi
