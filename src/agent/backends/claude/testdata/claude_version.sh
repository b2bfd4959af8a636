#!/bin/sh
# Answers --version as Claude Code does.
echo '2.1.0 (Claude Code)'
