#!/usr/bin/env bash
# The Linux module exports clap_entry and nothing else.
# usage: exports_check.sh PLUGIN.clap
set -u
names=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$names" != "clap_entry " ]; then
  echo "FAIL: $1 exports: $names"
  exit 1
fi
echo "PASS: $1 exports clap_entry only"
