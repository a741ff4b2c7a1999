#!/usr/bin/env bash
# Runs scripts/soak for a minute and checks its JSON line: no crash, every client got through
# at least one game to its statement, and no game but the last of each client left unfinished.
set -euo pipefail
soak=$1
build=$2
clients=2
line=$(TOLV_BUILD_DIR="$build" "$soak" --seconds 60 --clients "$clients" --drop-every 10 | tail -n 1)
echo "$line"
num() { echo "$line" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"; }
games=$(num games)
statements=$(num statements)
crashes=$(num crashes)
fail=0
[ "$crashes" = 0 ] || { echo "soak: $crashes crash(es)"; fail=1; }
[ "$statements" -ge "$clients" ] || { echo "soak: only $statements statement(s)"; fail=1; }
[ $((games - statements)) -le "$clients" ] || { echo "soak: $games games, $statements statements"; fail=1; }
exit "$fail"
