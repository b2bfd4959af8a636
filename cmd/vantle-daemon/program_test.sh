#!/usr/bin/env bash
# Runs the built vantle-daemon and checks its exit statuses and where its words go.
set -u
bin=$1
fail=0
check() { # name, expected status, actual status
  if [ "$2" != "$3" ]; then echo "FAIL $1: status $3, want $2"; fail=1; fi
}

out=$("$bin" version); check version 0 $?
[ "$out" = "vantle 0.1.10" ] || { echo "FAIL version printed: $out"; fail=1; }

"$bin" >/dev/null; check "no command" 0 $?

err=$("$bin" bogus 2>&1 >/dev/null); check bogus 2 $?
[ "$err" = 'unknown command "bogus"' ] || { echo "FAIL bogus stderr: $err"; fail=1; }
out=$("$bin" bogus 2>/dev/null)
case "$out" in "vantle — local design daemon"*) ;; *) echo "FAIL bogus stdout: $out"; fail=1 ;; esac

exit $fail
