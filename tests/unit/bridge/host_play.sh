#!/usr/bin/env bash
# The desktop host end to end: the real tolv-server on free ports, tolv headless with a script
# that logs a new account in, creates a role and reaches the lobby; the same account again goes
# straight to the lobby; a launch measurement ends with its JSON line.
#   host_play.sh TOLV TOLV_SERVER BUILD_DIR
set -euo pipefail
tolv=$1
server=$2
build=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tolv-host-e2e-XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do
    echo "--- $f" >&2
    tail -n 30 "$f" >&2
  done
  exit 1
}

"$server" --http-port 0 --gate-port 0 --game-port 0 --control-port 0 --data-dir "$work" \
  --res-dir "$build/res/server" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 1 400); do
  port=$(sed -n 's/^tolv-server http=\([0-9]*\).*/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server did not start"
  sleep 0.05
done
[ -n "$port" ] || fail "the server reported no ports"
client=("$tolv" --headless --domain "http://127.0.0.1:$port" --res "$build")

cat >"$work/new.script" <<'SCRIPT'
wait 30 //LOGIN_PANEL/BTN_LOGIN
screenshot login.png
type //LOGIN_PANEL/USR e2e-host-user
type //LOGIN_PANEL/PW pw-1
tap //LOGIN_PANEL/BTN_LOGIN
wait 20 //NICKNAME
type //NICKNAME HostE2E
tap //BTN_OK
wait 20 //HEAD_FRAME
screenshot lobby.png
quit
SCRIPT
mkdir -p "$work/shots1" "$work/w1"
"${client[@]}" --writable "$work/w1/" --script "$work/new.script" --shots "$work/shots1" \
  >"$work/run1.out" 2>"$work/run1.log" || fail "the new-account script failed ($?)"
for f in login.png lobby.png; do
  head -c 4 "$work/shots1/$f" | od -An -c | grep -q "P   N   G" || fail "no picture $f"
done
grep -q "lobby.png" "$work/run1.out" || fail "the saved screenshots are not listed"

# The same account, a fresh client: no role creation this time.
cat >"$work/again.script" <<'SCRIPT'
wait 30 //LOGIN_PANEL/BTN_LOGIN
type //LOGIN_PANEL/USR e2e-host-user
type //LOGIN_PANEL/PW pw-1
tap //LOGIN_PANEL/BTN_LOGIN
wait 20 //HEAD_FRAME
quit
SCRIPT
mkdir -p "$work/w2"
"${client[@]}" --writable "$work/w2/" --script "$work/again.script" \
  >"$work/run2.out" 2>"$work/run2.log" || fail "the existing-account script failed ($?)"
if grep -q "script line" "$work/run2.log"; then fail "the second run logged a failed line"; fi

# A script that waits for what never comes fails with its line and status 2.
printf 'wait 0.5 //NO_SUCH_NODE\n' >"$work/bad.script"
status=0
"${client[@]}" --writable "$work/w2/" --script "$work/bad.script" \
  >"$work/run3.out" 2>"$work/run3.log" || status=$?
[ "$status" = 2 ] || fail "a failed wait gave status $status"
grep -q "script line 1 (wait): no node //NO_SUCH_NODE" "$work/run3.log" || fail "no failure line"

mkdir -p "$work/w4"
"${client[@]}" --writable "$work/w4/" --measure-launch >"$work/measure.out" 2>"$work/run4.log" ||
  fail "the launch measurement failed"
line=$(tail -n 1 "$work/measure.out")
echo "measured: $line"
echo "$line" | grep -Eq '^\{"login_step_s":[0-9]+\.[0-9]+,"atlases":87,"rss_mb":[0-9]+\.[0-9]+\}$' ||
  fail "unexpected measurement line: $line"
echo "ok"
