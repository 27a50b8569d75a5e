#!/usr/bin/env bash
# Runs a Windows program through scripts/wine-run with the prefix's screen at DPI dots per inch
# (HKCU\Control Panel\Desktop\LogPixels), and puts back what was there before, however it ends.
#
#   with_log_pixels.sh WINE_RUN DPI PROGRAM [ARGS...]
set -euo pipefail
wine_run=$1
dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
before=$("$wine_run" reg query "$key" /v LogPixels 2>/dev/null | awk '$1 == "LogPixels" { print $3 }' || true)
restore() {
    if [ -n "$before" ]; then
        "$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f
    else
        "$wine_run" reg delete "$key" /v LogPixels /f
    fi >/dev/null 2>&1 || true
}
trap restore EXIT
"$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
"$wine_run" "$@"
