#!/bin/sh
# Each key is opened once per run for reading: Wine's registry channel lists
# every open the tool makes. WINE_RUN runs a Windows program in the test prefix.
set -eu
WINE_RUN=$1
DUMPCFG=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
crash='HKLM\System\CurrentControlSet\Control\CrashControl'
local='HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps'

"$WINE_RUN" reg add "$crash" /v CrashDumpEnabled /t REG_DWORD /d 2 /f >/dev/null
"$WINE_RUN" reg add "$local" /v DumpType /t REG_DWORD /d 2 /f >/dev/null
printf '%s' '{"version": 1, "memory": {"autoReboot": true}, "userApps": {"dumpType": 1}}' >"$work/desired.json"

# opens KEY COMMAND...: how many times the command opened the key.
opens() {
    key=$1
    shift
    WINEDEBUG=trace+reg "$WINE_RUN" "$DUMPCFG" "$@" 2>"$work/trace" >/dev/null || true
    grep -c "NtOpenKeyEx .*$key\",\|NtCreateKey .*$key\"," "$work/trace" || true
}

status=0
expect() {
    got=$(opens "$@")
    if [ "$got" != 1 ]; then
        echo "FAIL: dumpcfg $(echo "$@" | cut -d' ' -f2-) opened $1 $got times" >&2
        status=1
    else
        echo "ok: dumpcfg $(echo "$@" | cut -d' ' -f2-) opened $1 once"
    fi
}

expect 'Control\\\\CrashControl' memory --dry-run --auto-reboot on
expect 'Control\\\\CrashControl' show
expect 'LocalDumps' show
expect 'Control\\\\CrashControl' apply --check "Z:$work/desired.json"
expect 'LocalDumps' apply --check "Z:$work/desired.json"
expect 'Control\\\\CrashControl' export

"$WINE_RUN" reg delete "$crash" /f >/dev/null 2>&1 || true
"$WINE_RUN" reg delete "$local" /f >/dev/null 2>&1 || true
exit $status
