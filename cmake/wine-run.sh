#!/bin/sh
# Runs a Windows program under Wine in the build tree's own prefix.
# The prefix is created on first use under a lock, so tests that start at
# once all wait for the one creation. A persistent wineserver serves the
# whole run; "wine-run.sh --stop" shuts it down, and the slots' servers too.
#
# A test that ctest gives a slot of the resource "prefix" (it sets
# CTEST_RESOURCE_GROUP_0_PREFIX to "id:N,slots:1") runs in slot N's prefix,
# PREFIX-slotN, with a wineserver of its own: tests of the prefix's HKLM
# then run side by side, one to a slot. A slot's prefix is a copy of the
# build tree's, made on first use. Without a slot (a program run by hand)
# the build tree's prefix serves.
#
# VYR_WINE_REGISTRY=own says the program needs its prefix's HKLM to itself:
# it then holds PREFIX.registry while it runs, so two runs of the same slot
# (or several without a slot) take turns instead of meeting.
# "wine-run.sh --hold COMMAND..." runs a host command (a test script that
# starts several Windows programs) with the prefix chosen and held the
# same way for all of them.
set -e

base=${VYR_WINEPREFIX:?VYR_WINEPREFIX names the prefix}
slot=
case ${CTEST_RESOURCE_GROUP_0_PREFIX:-} in
"") ;;
id:*,*) slot=${CTEST_RESOURCE_GROUP_0_PREFIX#id:}; slot=${slot%%,*} ;;
*) echo "wine-run.sh: unexpected CTEST_RESOURCE_GROUP_0_PREFIX=$CTEST_RESOURCE_GROUP_0_PREFIX" >&2; exit 125 ;;
esac
case $slot in
*[!0-9]*) echo "wine-run.sh: unexpected slot id '$slot'" >&2; exit 125 ;;
esac
WINEPREFIX=$base${slot:+-slot$slot}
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

mkdir -p "$(dirname "$base")"

# Each prefix has a server of its own; every one is stopped, unless another
# run (a second ctest in this build tree) still runs programs in them: ending
# their servers would end its tests. Every program run holds PREFIX.inuse
# shared while it runs.
if [ "$1" = "--stop" ]; then
    exec 8>"$base.inuse"
    if ! flock -n -x 8; then
        echo "wine-run.sh: another run uses $base; its servers stay" >&2
        exit 0
    fi
    for prefix in "$base" "$base"-slot*; do
        [ -d "$prefix" ] || continue
        WINEPREFIX=$prefix "$wineserver" -k 8>&- 2>/dev/null || true
        WINEPREFIX=$prefix "$wineserver" -w 8>&- 2>/dev/null || true
    done
    exit 0
fi
if [ -z "${VYR_WINE_INUSE:-}" ] && [ "$1" != "--init" ]; then
    VYR_WINE_INUSE=1 exec flock -s -o "$base.inuse" "$0" "$@"
fi
quiet() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

if [ "${VYR_WINE_REGISTRY:-}" = own ]; then
    # -o: the lock stays with flock, not with a wineserver the program starts.
    VYR_WINE_REGISTRY=held exec flock -o "$WINEPREFIX.registry" "$0" "$@"
fi

# The build tree's prefix: made by wineboot; its server is then left to end,
# so that its registry is on disk for the slots' copies.
# Called in a subshell of its own.
make_base() {
    WINEPREFIX=$base
    export WINEPREFIX
    mkdir -p "$base"
    quiet run_wine wineboot -i
    quiet "$wineserver" -w || true
}

# A slot's prefix: a copy of the build tree's, the folders of system files
# (which nothing writes) hard links to it, the temporary folders empty. The
# copy is read while other tests use that prefix, so a file that goes away
# under it is no fault.
make_slot() {
    rm -rf "$1.new"
    mkdir -p "$1.new"
    tar -C "$base" --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/syswow64 \
        --exclude=./drive_c/windows/winsxs --exclude='./drive_c/users/*/Temp/*' --exclude='./drive_c/windows/temp/*' \
        --exclude=./.vyr-ready --warning=no-file-changed --warning=no-file-removed --ignore-failed-read -cf - . |
        tar -C "$1.new" -xf -
    for folder in system32 syswow64 winsxs; do
        if [ -d "$base/drive_c/windows/$folder" ]; then
            cp -al "$base/drive_c/windows/$folder" "$1.new/drive_c/windows/$folder"
        fi
    done
    mv "$1.new" "$1"
}

# made PREFIX: makes the prefix once, under its lock, whoever comes first.
made() {
    [ -f "$1/.vyr-ready" ] && return 0
    (
        flock 9
        if [ ! -f "$1/.vyr-ready" ]; then
            echo "wine-run.sh: creating Wine prefix $1" >&2
            rm -rf "$1"   # what an interrupted creation left
            if [ "$1" = "$base" ]; then make_base; else made "$base" && make_slot "$1"; fi
            touch "$1/.vyr-ready"
        fi
    ) 9>"$1.lock"
}

made "$WINEPREFIX"
(
    flock 9
    if quiet "$wineserver" -p; then
        # A new server: start Wine's background services now, detached
        # from the caller's pipes, or a test's output would never close.
        quiet run_wine cmd /c exit || true
    fi
) 9>"$WINEPREFIX.lock"

if [ "$1" = "--init" ]; then
    exit 0
fi
if [ "$1" = "--hold" ]; then
    shift
    exec "$@"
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
