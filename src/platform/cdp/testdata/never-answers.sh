#!/bin/sh
# A browser that starts but never reads or answers its pipe.
# Flags: --pid-file=<path> receives the process id.
for arg in "$@"; do
  case "$arg" in
    --pid-file=*) echo $$ > "${arg#--pid-file=}" ;;
  esac
done
while :; do sleep 1; done
