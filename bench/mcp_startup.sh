#!/usr/bin/env bash
# Start-up of `vantle-daemon mcp` as an agent sees it: the time from starting the program to its
# answer to "initialize", alone (an engine of its own) and beside a running daemon on the same
# home folder. Prints the median of N starts (default 20) for each.
#
#   bench/mcp_startup.sh path/to/vantle-daemon [starts]
set -euo pipefail
bin=${1:?usage: mcp_startup.sh path/to/vantle-daemon [starts]}
starts=${2:-20}
tmp=$(mktemp -d)
serve_pid=
cleanup() {
  if [ -n "$serve_pid" ]; then kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

run_env=(env -i PATH="$PATH" HOME="$tmp" VANTLE_HOME="$tmp/home" VANTLE_RENDERER=none
         VANTLE_DISABLE_WEB_FONTS=1)
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}'

# Milliseconds from the start of one mcp process to its first answer line.
one_start() {
  local t0 t1 line
  t0=$EPOCHREALTIME
  coproc MCP { "${run_env[@]}" "$bin" mcp 2>/dev/null; }
  printf '%s\n' "$init" >&"${MCP[1]}"
  IFS= read -r line <&"${MCP[0]}"
  t1=$EPOCHREALTIME
  case "$line" in *'"result"'*) ;; *) echo "unexpected answer: $line" >&2; exit 1 ;; esac
  eval "exec ${MCP[1]}>&-"
  wait "$MCP_PID" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # label
  local times=()
  one_start >/dev/null  # warm the file cache
  for ((i = 0; i < starts; i++)); do times+=("$(one_start)"); done
  printf '%s: median %s ms of %d starts (min %s, max %s)\n' "$1" \
    "$(printf '%s\n' "${times[@]}" | median)" "$starts" \
    "$(printf '%s\n' "${times[@]}" | sort -n | head -1)" "$(printf '%s\n' "${times[@]}" | sort -n | tail -1)"
}

measure "mcp without a daemon (engine in-process)"

# A daemon on the same home folder: mcp finds it through the discovery file.
mkfifo "$tmp/serve.out"
"${run_env[@]}" "$bin" serve -addr 127.0.0.1:0 >"$tmp/serve.out" 2>/dev/null &
serve_pid=$!
exec {serve_out}<"$tmp/serve.out"
IFS= read -r listen <&"$serve_out"
case "$listen" in *'"listen"'*) ;; *) echo "daemon did not start: $listen" >&2; exit 1 ;; esac
measure "mcp beside a running daemon"
