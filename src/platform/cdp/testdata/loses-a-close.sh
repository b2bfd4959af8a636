#!/bin/bash
# A browser with one tab that loses the first close, as a real one can when the close arrives
# while the tab's navigation is under way: it answers that close, pauses a request of the tab and
# commits a page in it (Target.targetInfoChanged), and ends the tab only on the next close
# (Target.targetDestroyed).
# Flags: --record=<path> receives a line per command: its method, and for Fetch.failRequest the
# request and the reason.
record=/dev/null
for arg in "$@"; do
  case "$arg" in
    --record=*) record=${arg#--record=} ;;
  esac
done
answer() { printf '%s\0' "$1" >&4; }
closes=0
while IFS= read -r -d '' msg <&3; do
  id=
  method=
  if [[ $msg =~ \"id\":([0-9]+) ]]; then id=${BASH_REMATCH[1]}; fi
  if [[ $msg =~ \"method\":\"([^\"]*)\" ]]; then method=${BASH_REMATCH[1]}; fi
  line=$method
  if [ "$method" = Fetch.failRequest ] && [[ $msg =~ \"requestId\":\"([^\"]*)\" ]]; then
    line="$line ${BASH_REMATCH[1]}"
    if [[ $msg =~ \"errorReason\":\"([^\"]*)\" ]]; then line="$line ${BASH_REMATCH[1]}"; fi
  fi
  echo "$line" >> "$record"
  case "$method" in
    Browser.getVersion)
      answer "{\"id\":$id,\"result\":{\"product\":\"Fake/1.0\"}}" ;;
    Target.createTarget)
      answer "{\"id\":$id,\"result\":{\"targetId\":\"T1\"}}" ;;
    Target.attachToTarget)
      answer "{\"id\":$id,\"result\":{\"sessionId\":\"S1\"}}" ;;
    Target.closeTarget)
      closes=$((closes + 1))
      answer "{\"id\":$id,\"result\":{\"success\":true}}"
      if [ "$closes" = 1 ]; then
        answer '{"method":"Fetch.requestPaused","sessionId":"S1","params":{"requestId":"R1","request":{"url":"file:///page.html"}}}'
        answer '{"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"T1","type":"page","url":"file:///page.html"}}}'
      else
        answer '{"method":"Target.detachedFromTarget","params":{"sessionId":"S1","targetId":"T1"}}'
        answer '{"method":"Target.targetDestroyed","params":{"targetId":"T1"}}'
        # Gone now: a late change of the tab must not bring another close.
        answer '{"method":"Target.targetInfoChanged","params":{"targetInfo":{"targetId":"T1","type":"page","url":"about:blank"}}}'
        echo end >> "$record"
      fi ;;
    Browser.close)
      exit 0 ;;
    *)
      if [ -n "$id" ]; then answer "{\"id\":$id,\"result\":{}}"; fi ;;
  esac
done
