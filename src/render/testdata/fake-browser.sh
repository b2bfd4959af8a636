#!/bin/bash
# A browser that speaks just enough of the pipe protocol for a measuring tab. It is run through
# a link in a test's folder and keeps its records there, next to the link:
#   starts  one line per start          tabs   one line per tab opened
#   evals   one line per measurement, the expression as sent
# Files the test puts there change what it does:
#   exit-at-start   says why on standard error and exits with status 3
#   fail-measure    measurements fail with a page script error
#   size            the answer to a measurement (default [[123,45]])
dir=$(dirname "$0")
echo start >> "$dir/starts"
if [ -e "$dir/exit-at-start" ]; then
  echo "fake browser: cannot open display" >&2
  exit 3
fi
tabs=0
answer() { printf '%s\0' "$1" >&4; }
while IFS= read -r -d '' msg <&3; do
  id=
  session=
  if [[ $msg =~ \"id\":([0-9]+) ]]; then id=${BASH_REMATCH[1]}; fi
  if [[ $msg =~ \"sessionId\":\"([^\"]*)\" ]]; then session=${BASH_REMATCH[1]}; fi
  case "$msg" in
    *'"method":"Browser.getVersion"'*)
      answer "{\"id\":$id,\"result\":{\"product\":\"Fake/1.0\"}}" ;;
    *'"method":"Target.createTarget"'*)
      tabs=$((tabs + 1))
      echo tab >> "$dir/tabs"
      answer "{\"id\":$id,\"result\":{\"targetId\":\"T$tabs\"}}" ;;
    *'"method":"Target.attachToTarget"'*)
      target=
      if [[ $msg =~ \"targetId\":\"([^\"]*)\" ]]; then target=${BASH_REMATCH[1]}; fi
      answer "{\"id\":$id,\"result\":{\"sessionId\":\"S$target\"}}" ;;
    *'"method":"Page.navigate"'*)
      answer "{\"id\":$id,\"result\":{\"frameId\":\"F\",\"loaderId\":\"L\"}}"
      answer "{\"method\":\"Page.loadEventFired\",\"sessionId\":\"$session\",\"params\":{\"timestamp\":1}}" ;;
    *'"expression":"window.__pendMeasure('*)
      printf '%s\n' "$msg" >> "$dir/evals"
      if [ -e "$dir/fail-measure" ]; then
        answer "{\"id\":$id,\"result\":{\"result\":{\"type\":\"object\"},\"exceptionDetails\":{\"text\":\"Uncaught\",\"exception\":{\"description\":\"Error: broken\"}}}}"
      else
        size='[[123,45]]'
        if [ -e "$dir/size" ]; then size=$(cat "$dir/size"); fi
        answer "{\"id\":$id,\"result\":{\"result\":{\"type\":\"object\",\"value\":$size}}}"
      fi ;;
    *'"method":"Runtime.evaluate"'*)
      answer "{\"id\":$id,\"result\":{\"result\":{\"type\":\"boolean\",\"value\":true}}}" ;;
    *'"method":"Browser.close"'*)
      exit 0 ;;
    *)
      if [ -n "$id" ]; then answer "{\"id\":$id,\"result\":{}}"; fi ;;
  esac
done
