#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb): a screen large enough for the editor at
# draw scale 2, in 24-bit colour. Exits 77 (skipped) when Xvfb is not installed.
#
# Tests run side by side: two of them may pick the same free display number at the same
# moment, and then one server cannot start. That start is tried again; the command's own
# failures are never retried.
set -u
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: xvfb-run / Xvfb (Debian package xvfb) is not installed"
  exit 77
fi
errors=$(mktemp "${TMPDIR:-/tmp}/corvane-xvfb.XXXXXX")
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3 4 5; do
  : >"$errors"
  xvfb-run -a -e "$errors" -s "-screen 0 2400x1600x24 -nolisten tcp -noreset" "$@"
  rc=$?
  if [ $rc -ne 0 ] && grep -q "already active\|Cannot establish any listening sockets" "$errors"; then
    sleep "0.$((RANDOM % 9 + 1))"
    continue
  fi
  exit $rc
done
cat "$errors" >&2
exit $rc
