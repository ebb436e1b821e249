#!/usr/bin/env bash
# The program must start on a bare Windows: every DLL it imports is one of Windows' own, none of
# the compiler's run-time DLLs (libstdc++, libgcc, libwinpthread) or any other library's.
set -euo pipefail
objdump=$1
shift

windows_dlls='^(kernel32|user32|gdi32|shell32|advapi32|comctl32|comdlg32|ole32|oleaut32|uxtheme|imm32|winmm|version|shlwapi|msvcrt|ws2_32|mswsock|bcrypt|crypt32|secur32|iphlpapi|ntdll)\.dll$'

status=0
for exe in "$@"; do
    imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    if [ -z "$imports" ]; then
        echo "$exe: no import table found" >&2
        status=1
        continue
    fi
    echo "$exe imports: $(echo $imports)"
    while read -r dll; do
        if ! [[ $dll =~ $windows_dlls ]]; then
            echo "$exe needs $dll, which Windows does not have" >&2
            status=1
        fi
    done <<<"$imports"
done
exit $status
