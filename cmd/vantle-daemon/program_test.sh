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

# mcp: 0 at the end of its input (here without a daemon: an engine of its own), 1 when the
# settings do not load, 2 for a bad flag, 0 for -h.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mcpenv() { env -i PATH="$PATH" HOME="$tmp" VANTLE_RENDERER=none VANTLE_DISABLE_WEB_FONTS=1 "$@"; }
mcpenv VANTLE_HOME="$tmp/home" "$bin" mcp </dev/null >"$tmp/out" 2>/dev/null; check "mcp alone" 0 $?
[ ! -s "$tmp/out" ] || { echo "FAIL mcp alone wrote to standard output"; fail=1; }
touch "$tmp/not-a-folder"
mcpenv VANTLE_HOME="$tmp/not-a-folder/home" "$bin" mcp </dev/null >/dev/null 2>&1; check "mcp without settings" 1 $?
mcpenv VANTLE_HOME="$tmp/home" "$bin" mcp --bogus </dev/null >/dev/null 2>&1; check "mcp bad flag" 2 $?
mcpenv VANTLE_HOME="$tmp/home" "$bin" mcp -h </dev/null >/dev/null 2>&1; check "mcp -h" 0 $?

exit $fail
