#!/usr/bin/env bash
# Settings of the tests' Wine prefix for the shell tests' own helper programs: their windows are
# left unmanaged, because with no window manager on the test display Wine waits two seconds
# for one at every managed window's destruction. The saver itself keeps Wine's defaults.
set -euo pipefail
runner=$1
for program in skyvale-shell-tests.exe skyvale-probe.exe; do
    "$runner" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" \
        /v Managed /d N /f >/dev/null
done
