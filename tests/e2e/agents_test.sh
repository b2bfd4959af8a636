#!/usr/bin/env bash
# Agent runs over HTTP against the real daemon: a fake `claude` program (named by the setting
# "claude_path" in a fresh home folder) answers a prompt; the session, its event stream, a
# stop of an idle session and an agent trying to answer for the user are checked with curl.
set -u
bin=$1
fake=$2
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

fail=0
bad() { echo "FAIL: $*"; fail=1; }
expect() { # what, want, got
  [ "$2" = "$3" ] || bad "$1: got '$3', want '$2'"
}

export VANTLE_TOKEN=e2e-agents
export VANTLE_RENDERER=none VANTLE_DISABLE_WEB_FONTS=1
unset VANTLE_TOKEN_FILE VANTLE_LISTEN

home=$tmp/home
mkdir -p "$home"
cp "$fake" "$tmp/claude"
chmod 755 "$tmp/claude"
printf '{"claude_path": "%s"}\n' "$tmp/claude" >"$home/config.json"

mkfifo "$tmp/in"
VANTLE_HOME=$home "$bin" serve -addr 127.0.0.1:0 -exit-with-stdin <"$tmp/in" >"$tmp/out" 2>"$tmp/err" &
pid=$!
exec 3>"$tmp/in"
addr=
for _ in $(seq 300); do
  if [ -s "$tmp/out" ]; then
    addr=$(sed -n 's/^{"listen":"\(127\.0\.0\.1:[0-9]*\)"}$/\1/p' "$tmp/out")
    break
  fi
  sleep 0.1
done
[ -n "$addr" ] || { echo "FAIL: no listen line: $(cat "$tmp/err")"; exit 1; }

# call <method> <path> [curl args...]: prints "<status> <body>".
call() {
  local m=$1 p=$2; shift 2
  curl -s --max-time 10 -o "$tmp/body" -w '%{http_code}' -X "$m" \
    -H "Authorization: Bearer $VANTLE_TOKEN" -H "Content-Type: application/json" "$@" \
    "http://$addr$p"
  echo " $(cat "$tmp/body")"
}
status() { echo "${1%% *}"; }

r=$(call POST /api/documents -d '{"name":"agents"}')
expect "create" 200 "$(status "$r")"
doc=$(sed -n 's/.*"id":"\([0-9a-f]*\)".*/\1/p' <<<"$r")

r=$(call GET /api/agents)
expect "backends" 200 "$(status "$r")"
case "$r" in *'"id":"claude"'*) ;; *) bad "backends answer: $r" ;; esac

# A prompt answers 202 with the new session; the run goes on without the request.
r=$(call POST "/api/documents/$doc/agent/sessions" -d '{"backend":"claude","prompt":"Make a card"}')
expect "start" 202 "$(status "$r")"
sid=$(sed -n 's/.*"id":"\([0-9a-f]*\)".*/\1/p' <<<"$r")
[ -n "$sid" ] || bad "start answer: $r"

ended=
for _ in $(seq 100); do
  r=$(call GET "/api/agent/sessions/$sid")
  case "$r" in *'"type":"ended"'*) ended=$r; break ;; esac
  sleep 0.1
done
case "$ended" in
  *'"type":"prompt"'*'"text":"Make a card"'*'"text":"Hello"'*'"status":"completed"'*) ;;
  *) bad "session after the run: $ended / $(cat "$tmp/err")" ;;
esac

# The event stream replays the kept events with their ids.
curl -s --max-time 2 -H "Authorization: Bearer $VANTLE_TOKEN" \
  "http://$addr/api/agent/sessions/$sid/events" >"$tmp/stream"
head -c 40 "$tmp/stream" | grep -q '^id: 1$' || bad "stream head: $(head -c 200 "$tmp/stream")"
grep -q '^data: {"seq":1,"type":"prompt"' "$tmp/stream" || bad "stream lacks the prompt"
grep -q '"type":"ended"' "$tmp/stream" || bad "stream lacks the end"

r=$(call GET "/api/documents/$doc/agent/sessions")
case "$r" in "200 "*"\"id\":\"$sid\""*) ;; *) bad "session list: $r" ;; esac

r=$(call DELETE "/api/agent/sessions/$sid/run")
expect "stop an idle session" "409 {\"error\":\"the agent is not running\"}" "$r"

r=$(call POST "/api/agent/sessions/$sid/permissions/p-1" -H "X-Vantle-Agent: $sid" -d '{"decision":"allow"}')
expect "agent answering a permission" 403 "$(status "$r")"
r=$(call POST "/api/agent/ask" -d '{"questions":[]}')
expect "ask without a caller" 403 "$(status "$r")"

exec 3>&-
wait "$pid"
expect "exit status" 0 "$?"
pid=
exit $fail
