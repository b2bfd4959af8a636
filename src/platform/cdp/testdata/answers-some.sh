#!/bin/bash
# A browser that speaks just enough of the pipe protocol: it answers Browser.getVersion,
# answers "Fail.me" with a protocol error, exits with status 7 on "Exit.now", and leaves every
# other command unanswered.
# Flags: --pid-file=<path> receives the process id; --stubborn ignores SIGTERM and
# Browser.close.
stubborn=0
for arg in "$@"; do
  case "$arg" in
    --pid-file=*) echo $$ > "${arg#--pid-file=}" ;;
    --stubborn) stubborn=1 ;;
  esac
done
if [ "$stubborn" = 1 ]; then trap '' TERM; fi
while IFS= read -r -d '' msg <&3; do
  id=
  if [[ $msg =~ \"id\":([0-9]+) ]]; then id=${BASH_REMATCH[1]}; fi
  case "$msg" in
    *'"method":"Browser.getVersion"'*)
      printf '{"id":%s,"result":{"product":"Fake/1.0"}}\0' "$id" >&4 ;;
    *'"method":"Fail.me"'*)
      printf '{"id":%s,"error":{"code":-32000,"message":"boom"}}\0' "$id" >&4 ;;
    *'"method":"Exit.now"'*)
      exit 7 ;;
    *'"method":"Browser.close"'*)
      if [ "$stubborn" = 0 ]; then exit 0; fi ;;
  esac
done
# The pipe ended; a stubborn browser lingers anyway.
if [ "$stubborn" = 1 ]; then while :; do sleep 1; done; fi
