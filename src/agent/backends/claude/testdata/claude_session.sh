#!/bin/sh
# A Claude Code run: keeps the first message it reads, then answers with a conversation id, a
# text, a tool call and its result, and a result with usage; ends when its input ends.
IFS= read -r first
printf '%s\n' "$first" > first.json
cat <<'LINES'
{"type":"system","subtype":"init","session_id":"sess-1"}

{"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":""},{"type":"text","text":"Hello"},{"type":"tool_use","id":"t1","name":"mcp__vantle__execute","input":{"filePath":"/d.vnt","input":"x"}}]}}
{"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":[{"type":"text","text":"done"}]}]}}
{"type":"result","subtype":"success","is_error":false,"result":"ok","total_cost_usd":0.5,"num_turns":2,"usage":{"input_tokens":10,"cache_creation_input_tokens":2,"cache_read_input_tokens":3,"output_tokens":7}}
LINES
cat > /dev/null
