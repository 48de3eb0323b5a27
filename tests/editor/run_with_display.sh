#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb): a screen large enough for the editor at
# draw scale 2, in 24-bit colour. Exits 77 (skipped) when Xvfb is not installed.
set -u
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: xvfb-run / Xvfb (Debian package xvfb) is not installed"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 2400x1600x24 -nolisten tcp -noreset" "$@"
