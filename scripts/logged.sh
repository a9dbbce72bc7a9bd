#!/usr/bin/env bash
# Runs a command with all its output in a log file, and shows the log's end only when the
# command fails: scripts/logged.sh LOG COMMAND...
set -uo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
if ! "$@" >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "failed: $* (the whole output is in $log)" >&2
  exit 1
fi
