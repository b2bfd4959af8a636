#!/bin/sh
# Fails at once with a message on standard error.
echo 'starting' >&2
echo 'boom' >&2
exit 3
