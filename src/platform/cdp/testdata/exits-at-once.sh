#!/bin/sh
# A browser that cannot start: it says why on standard error and exits.
echo "starting fake browser" >&2
echo "fake browser: cannot open display" >&2
exit 3
