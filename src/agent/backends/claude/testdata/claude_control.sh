#!/bin/sh
# Asks permission for a Bash call and keeps the two lines it reads back (the permission-mode
# switch and the answer), then ends the turn.
IFS= read -r first
echo '{"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"ls"},"tool_use_id":"tu1"}}'
IFS= read -r one
IFS= read -r two
printf '%s\n%s\n' "$one" "$two" > answers.jsonl
echo '{"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"answered"}]}}'
echo '{"type":"result","subtype":"success","is_error":false,"result":"ok"}'
cat > /dev/null
