#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix.
# The prefix is created on first use under a lock, so tests that start at
# once all wait for the one creation. A persistent wineserver serves the
# whole run; "wine-run.sh --stop" shuts it down.
set -e

WINEPREFIX=${VYR_WINEPREFIX:?VYR_WINEPREFIX names the prefix}
export WINEPREFIX
# Wine's own errors stay visible: a process that Wine cannot start says why.
export WINEDEBUG=${WINEDEBUG:--all,err+all}
# No Mono or Gecko installers, no windows: the prefix stays headless.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY

find_tool() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then command -v "$candidate"; return 0; fi
        if [ -x "$candidate" ]; then echo "$candidate"; return 0; fi
    done
    echo "wine-run.sh: none of $* found; install wine64 and wine" >&2
    exit 127
}
wine=$(find_tool wine64 /usr/lib/wine/wine64 wine)
wineserver=$(find_tool wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver)
export WINESERVER="$wineserver"

# Every Windows process starts with a fixed address layout. Debian's wine64
# has no preloader, so Wine reserves its fixed addresses only after the Linux
# loader has placed the heap of wine64; randomised, that heap covers
# 0x7ffe0000, the page Wine needs for the shared user data, about once in
# 8000 starts, and the process then exits with 1 before the program runs.
# Without randomisation the heap starts right after wine64, far below it.
run_wine() { setarch "$(uname -m)" --addr-no-randomize "$wine" "$@"; }

if [ "$1" = "--stop" ]; then
    if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; fi
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }
(
    flock 9
    if [ ! -f "$WINEPREFIX/.vyr-ready" ]; then
        echo "wine-run.sh: creating Wine prefix $WINEPREFIX" >&2
        mkdir -p "$WINEPREFIX"
        quiet "$wineserver" -p || true
        quiet run_wine wineboot -i
        touch "$WINEPREFIX/.vyr-ready"
    elif quiet "$wineserver" -p; then
        # A new server: start Wine's background services now, detached
        # from the caller's pipes, or a test's output would never close.
        quiet run_wine cmd /c exit || true
    fi
) 9>"$lock"

if [ "$1" = "--init" ]; then
    exit 0
fi
if [ "${VYR_WINE_OUTPUT:-}" != files ] || [ -t 1 ]; then
    exec setarch "$(uname -m)" --addr-no-randomize "$wine" "$@"
fi
# Under a test runner: a Wine process that the program starts on its way (the
# desktop's explorer.exe when a console is made) inherits its output and may
# outlive it; on the runner's pipe it would hold the test open until its
# timeout. Files are handed on once the program itself has ended: its errors
# and progress first, its result last, as they mostly came.
out=$(mktemp) && err=$(mktemp) || exit 125
status=0
run_wine "$@" >"$out" 2>"$err" || status=$?
cat "$err" >&2
cat "$out"
rm -f "$out" "$err"
exit $status
