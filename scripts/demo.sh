#!/bin/bash
# The main job: builds and installs the DLL and dumpcfg, then applies a
# sample crash dump configuration in a Wine prefix of its own and shows the
# result with dumpcfg and with Wine's own reg.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

echo "==> Configuring and building"
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target VyrDumpConfigApi VyrError dumpcfg
echo "==> Installing into build/install"
cmake --install build --prefix build/install >/dev/null
ls build/install/bin build/install/include build/install/lib | sed 's/^/    /'

export VYR_WINEPREFIX="$root/build/demo-prefix"
run() { "$root/build/wine-run" "$@"; }
trap 'run --stop' EXIT
echo "==> Wine prefix: $VYR_WINEPREFIX"
run --init

dumpcfg="$root/build/install/bin/dumpcfg.exe"
echo
echo "==> Sample configuration: kernel memory dump, 5 minidumps, no automatic restart"
run "$dumpcfg" memory --crash-dump-enabled 2 --dump-file '%SystemRoot%\MEMORY.DMP' \
    --minidump-dir '%SystemRoot%\Minidump' --minidumps-count 5 --auto-reboot off --overwrite on
echo
echo "==> Sample configuration: full user-mode dumps of crashing applications, keep 3"
run "$dumpcfg" user-apps --dump-folder '%LOCALAPPDATA%\CrashDumps' --dump-count 3 --dump-type 2
echo
echo "==> dumpcfg show"
run "$dumpcfg" show
echo
echo "==> reg query (Wine's reg.exe, 64-bit view)"
run reg query 'HKLM\System\CurrentControlSet\Control\CrashControl' /reg:64
run reg query 'HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps' /reg:64
