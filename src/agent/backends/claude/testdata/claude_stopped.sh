#!/bin/sh
# Ends its turn with an error result that has no text, and exits successfully.
IFS= read -r first
echo '{"type":"result","subtype":"error_max_turns","is_error":true,"result":"","usage":{"input_tokens":1,"output_tokens":2}}'
cat > /dev/null
