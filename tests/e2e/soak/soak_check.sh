#!/usr/bin/env bash
# Runs scripts/soak for under a minute and checks its JSON line: no crash, every client got
# through at least one game to its statement, and every game reached its statement (the clients
# finish the game under way when the time is up).
set -euo pipefail
soak=$1
build=$2
clients=2
line=$(TOLV_BUILD_DIR="$build" "$soak" --seconds 40 --finish-within 60 --clients "$clients" \
  --drop-every 10 | tail -n 1)
echo "$line"
num() { echo "$line" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"; }
games=$(num games)
statements=$(num statements)
crashes=$(num crashes)
fewest=$(num fewest_client_statements)
fail=0
[ "$crashes" = 0 ] || { echo "soak: $crashes crash(es)"; fail=1; }
[ "$fewest" -ge 1 ] || { echo "soak: a client closed no statement"; fail=1; }
[ "$games" = "$statements" ] || { echo "soak: $games games, $statements statements"; fail=1; }
exit "$fail"
