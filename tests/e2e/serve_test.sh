#!/usr/bin/env bash
# Runs the real daemon the way the desktop program does (a fresh home folder, a token, a free
# port, standard input held open) and drives documents over HTTP with curl.
set -u
bin=$1
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

fail=0
bad() { echo "FAIL: $*"; fail=1; }
expect() { # what, want, got
  [ "$2" = "$3" ] || bad "$1: got '$3', want '$2'"
}

export VANTLE_TOKEN=e2e-secret
export VANTLE_RENDERER=none VANTLE_DISABLE_WEB_FONTS=1
unset VANTLE_TOKEN_FILE VANTLE_LISTEN

# start <name> <home> <stdin> args...: runs the daemon in the background; sets $pid. The
# children never inherit fd 3, the main daemon's input, so closing it reaches that daemon.
start() {
  local name=$1 home=$2 input=$3; shift 3
  VANTLE_HOME=$home "$bin" serve "$@" <"$input" >"$tmp/$name.out" 2>"$tmp/$name.err" 3>&- &
  pid=$!
  pids+=("$pid")
}
# listenOf <name>: waits for the listen line and prints the address.
listenOf() {
  for _ in $(seq 300); do
    if [ -s "$tmp/$1.out" ]; then
      sed -n 's/^{"listen":"\(127\.0\.0\.1:[0-9]*\)"}$/\1/p' "$tmp/$1.out"
      return
    fi
    sleep 0.02
  done
}
# waitExit <pid>: sets $rc to the daemon's exit status; a daemon still running after 60
# seconds is killed (status 137). The bound is for a sanitizer build on a busy machine, where
# a start and stop can take over 15 s; a daemon that ends on time passes at once.
# The daemon is watched from this shell, not from a watchdog subshell stopped by a signal: a
# subshell that the signal reaches before it has dropped the traps it was forked with runs this
# script's EXIT trap, which on a loaded machine killed the main daemon and removed the folder in
# the middle of the test.
waitExit() {
  local state i
  for ((i = 0; i < 3000; i++)); do
    state=
    # The third field of the status line: "Z" once the daemon has ended (not yet waited for).
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat"
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.02
  done
  [ "$state" = Z ] || [ -z "$state" ] || kill -KILL "$1" 2>/dev/null
  wait "$1"
  rc=$?
}
# call <method> <path> [curl args...]: prints "<status> <body>".
call() {
  local m=$1 p=$2; shift 2
  curl -s --max-time 10 --path-as-is -o "$tmp/body" -w '%{http_code}' -X "$m" "$@" "http://$addr$p"
  echo " $(cat "$tmp/body")"
}
auth=(-H "Authorization: Bearer $VANTLE_TOKEN")
json=(-H "Content-Type: application/json")
status() { echo "${1%% *}"; }

# ---- the main daemon: held by fd 3, ended by closing it ----
home=$tmp/home
mkfifo "$tmp/main.in"
start main "$home" "$tmp/main.in" -addr 127.0.0.1:0 -fallback-port -exit-with-stdin
main=$pid
exec 3>"$tmp/main.in"
addr=$(listenOf main)
[ -n "$addr" ] || { bad "no listen line: $(cat "$tmp/main.out") / $(cat "$tmp/main.err")"; exit 1; }

# The token file and the discovery record exist as soon as the line is out.
disc=$home/run/daemon.json
tokfile=$(sed -n 's/.*"tokenFile":"\([^"]*\)".*/\1/p' "$disc")
expect "discovery record" "{\"listen\":\"$addr\",\"tokenFile\":\"$tokfile\",\"pid\":$main}" "$(cat "$disc")"
expect "token file" "$VANTLE_TOKEN" "$(cat "$tokfile")"
expect "token file mode" 600 "$(stat -c %a "$tokfile")"

# The guard: health is open, everything else needs the token, foreign hosts and origins are
# refused, and "/." cannot slip past as a static file.
r=$(call GET /api/health); expect "health without token" 200 "$(status "$r")"
case "$r" in *'"ok":true'*) ;; *) bad "health body: $r" ;; esac
r=$(call GET /api/documents); expect "documents without token" 401 "$(status "$r")"
r=$(call GET /api/health -H "Host: evil.example"); expect "foreign host" 403 "$(status "$r")"
r=$(call GET /api/documents "${auth[@]}" -H "Origin: http://evil.example")
expect "foreign origin" 403 "$(status "$r")"
for p in /. /index.html/.; do
  r=$(call GET "$p"); s=$(status "$r")
  case "$s" in 30[1278]) ;; *) bad "$p without token answered $r" ;; esac
done
r=$(call GET / ); expect "index without token" 401 "$(status "$r")"

# A document, a script that inserts, a script that fails, a stale edit.
r=$(call POST /api/documents "${auth[@]}" "${json[@]}" -d '{"name":"e2e"}')
expect "create" 200 "$(status "$r")"
id=$(sed -n 's/.*"id":"\([0-9a-f]*\)".*/\1/p' <<<"$r")
file=$(sed -n 's/.*"path":"\([^"]*\)".*/\1/p' <<<"$r")
[ -n "$id" ] && [ -n "$file" ] || bad "create answer: $r"

r=$(call POST "/api/documents/$id/execute" "${auth[@]}" "${json[@]}" \
  -d '{"input":"Insert(\"document\", {type: \"frame\", name: \"E2ECard\"})"}')
expect "insert status" 200 "$(status "$r")"
case "$r" in *'"success":true'*'"E2ECard"'*) ;; *) bad "insert answer: $r" ;; esac
r=$(call GET "/api/documents/$id" "${auth[@]}")
case "$r" in *E2ECard*'"revision":1'*|*'"revision":1'*E2ECard*) ;; *) bad "document after insert: $r" ;; esac

r=$(call POST "/api/documents/$id/execute" "${auth[@]}" "${json[@]}" \
  -d '{"input":"throw new Error(\"e2e boom\")"}')
expect "failing snippet status" 200 "$(status "$r")"
case "$r" in *'"success":false'*'e2e boom'*) ;; *) bad "failing snippet answer: $r" ;; esac

r=$(call POST "/api/documents/$id/edit" "${auth[@]}" "${json[@]}" -d '{"ops":[],"baseRevision":0}')
expect "stale edit" 409 "$(status "$r")"

# Undo, save: the file loses the frame; redo, save: it is back.
r=$(call POST "/api/documents/$id/undo" "${auth[@]}" "${json[@]}"); expect undo 200 "$(status "$r")"
r=$(call POST "/api/documents/$id/save" "${auth[@]}" "${json[@]}"); expect save 200 "$(status "$r")"
case "$r" in *'"dirty":false'*) ;; *) bad "save answer: $r" ;; esac
grep -q E2ECard "$file" && bad "saved file still holds the undone frame"
r=$(call POST "/api/documents/$id/redo" "${auth[@]}" "${json[@]}"); expect redo 200 "$(status "$r")"
r=$(call POST "/api/documents/$id/save" "${auth[@]}" "${json[@]}"); expect "save again" 200 "$(status "$r")"
grep -q E2ECard "$file" || bad "saved file lacks the redone frame"

# ---- a second daemon on the same port: falls back with the flag, fails without it ----
port=${addr##*:}
start second "$tmp/home2" /dev/null -addr "127.0.0.1:$port" -fallback-port
second=$pid
addr2=$(listenOf second)
[ -n "$addr2" ] && [ "$addr2" != "$addr" ] || bad "fallback listen line: '$addr2' (first $addr)"
grep -q "\"listen\":\"$addr2\"" "$tmp/home2/run/daemon.json" || bad "fallback discovery record"
grep -q "msg=\"vantle daemon listening\" addr=http://$addr2" "$tmp/second.err" ||
  bad "fallback listening record: $(cat "$tmp/second.err")"
kill -TERM "$second"
waitExit "$second"; expect "SIGTERM status" 0 "$rc"
[ -e "$tmp/home2/run/daemon.json" ] && bad "discovery file left after SIGTERM"
ls "$tmp/home2/run"/daemon-*.token >/dev/null 2>&1 && bad "token file left after SIGTERM"

start third "$tmp/home3" /dev/null -addr "127.0.0.1:$port"
waitExit "$pid"; expect "taken port without fallback" 1 "$rc"
expect "taken port: stdout" "" "$(cat "$tmp/third.out")"
grep -q 'level=ERROR msg=listen' "$tmp/third.err" || bad "taken port log: $(cat "$tmp/third.err")"
[ -z "$(ls -A "$tmp/home3/run" 2>/dev/null)" ] || bad "taken port wrote files: $(ls "$tmp/home3/run")"

# SIGINT stops like SIGTERM; a token file named from outside is used as it is and survives.
echo "$VANTLE_TOKEN" >"$tmp/given.token"
export VANTLE_TOKEN_FILE=$tmp/given.token
start fourth "$tmp/home4" /dev/null -addr 127.0.0.1:0
unset VANTLE_TOKEN_FILE
fourth=$pid
[ -n "$(listenOf fourth)" ] || bad "fourth daemon did not listen"
grep -q "\"tokenFile\":\"$tmp/given.token\"" "$tmp/home4/run/daemon.json" ||
  bad "discovery record does not name the given token file"
kill -INT "$fourth"
waitExit "$fourth"; expect "SIGINT status" 0 "$rc"
[ -e "$tmp/home4/run/daemon.json" ] && bad "discovery file left after SIGINT"
[ -e "$tmp/given.token" ] || bad "the given token file was removed"
ls "$tmp/home4/run"/daemon-*.token >/dev/null 2>&1 && bad "a token file was written beside the given one"

# Only loopback addresses are served.
for a in 0.0.0.0:0 "[::]:0" 192.0.2.1:0; do
  start "refused$RANDOM" "$tmp/home5" /dev/null -addr "$a" -fallback-port
  waitExit "$pid"; expect "non-loopback $a" 1 "$rc"
done
[ -z "$(ls -A "$tmp/home5/run" 2>/dev/null)" ] || bad "non-loopback wrote files"

# A document that cannot be opened ends the daemon after its listen line, and still takes
# the token and discovery files away.
start badopen "$tmp/home6" /dev/null -addr 127.0.0.1:0 -open /proc/no-such-dir/x.vnt
waitExit "$pid"; expect "failed -open" 1 "$rc"
grep -q '^{"listen":"127.0.0.1:[0-9]*"}$' "$tmp/badopen.out" || bad "failed -open: no listen line"
grep -q 'level=ERROR msg="open document on start"' "$tmp/badopen.err" || bad "failed -open log"
[ -z "$(ls -A "$tmp/home6/run" 2>/dev/null | grep -v '^locks$')" ] ||
  bad "failed -open left files: $(ls "$tmp/home6/run")"

# ---- closing standard input ends the main daemon cleanly ----
exec 3>&-
waitExit "$main"; expect "end of input status" 0 "$rc"
[ -e "$disc" ] && bad "discovery file left after end of input"
[ -e "$tokfile" ] && bad "token file left after end of input"
expect "main stdout lines" 1 "$(wc -l <"$tmp/main.out")"
grep -q "$VANTLE_TOKEN" "$tmp/main.err" && bad "the token reached the log"

exit $fail
