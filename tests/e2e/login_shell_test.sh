#!/usr/bin/env bash
# The daemon writes its listen line without waiting for the login shell, which the lookup of the
# codex and claude programs asks for its search path; the generators still get the programs
# that shell's search path holds once it has answered.
set -u
bin=$1
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

mkdir -p "$tmp/tools" "$tmp/home"
printf '#!/bin/sh\nexit 0\n' >"$tmp/tools/codex"
chmod +x "$tmp/tools/codex"
# A login shell with a slow start-up: it holds until the test lets it go (at most 4 seconds,
# inside the lookup's limit of 5), then prints a search path that holds the tools folder.
cat >"$tmp/shell" <<EOF
#!/bin/sh
i=0
while [ ! -e "$tmp/release" ] && [ \$i -lt 80 ]; do sleep 0.05; i=\$((i + 1)); done
printf '__VANTLE_PATH__%s__VANTLE_PATH__' "$tmp/tools:/usr/bin:/bin"
touch "$tmp/shell-done"
EOF
chmod +x "$tmp/shell"

env -i PATH=/usr/bin:/bin HOME="$tmp" SHELL="$tmp/shell" VANTLE_HOME="$tmp/home" \
  VANTLE_RENDERER=none VANTLE_DISABLE_WEB_FONTS=1 \
  "$bin" serve -addr 127.0.0.1:0 </dev/null >"$tmp/out" 2>"$tmp/err" &
pid=$!
for _ in $(seq 1000); do
  [ -s "$tmp/out" ] && break
  sleep 0.02
done
addr=$(sed -n 's/^{"listen":"\(127\.0\.0\.1:[0-9]*\)"}$/\1/p' "$tmp/out")
[ -n "$addr" ] || { bad "no listen line: $(cat "$tmp/err")"; exit 1; }
# The shell cannot have answered yet: it is held until the release below.
[ ! -e "$tmp/shell-done" ] || bad "the listen line waited for the login shell"
touch "$tmp/release"

id=$(curl -s --max-time 20 -H 'Content-Type: application/json' -d '{"name":"Shell"}' \
  "http://$addr/api/documents" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
[ -n "$id" ] || bad "no document"
state=$(curl -s --max-time 20 "http://$addr/api/documents/$id/state")
case "$state" in
  *'"codex":true'*) ;;
  *) bad "codex not found through the login shell's search path: $state" ;;
esac
case "$state" in
  *'"claude":false'*) ;;
  *) bad "claude should not be found: $state" ;;
esac

kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" = 0 ] || bad "daemon exit status $rc: $(cat "$tmp/err")"
pid=
exit $fail
