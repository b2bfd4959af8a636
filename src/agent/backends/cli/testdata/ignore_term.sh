#!/bin/sh
# Ignores SIGTERM and runs until it is killed.
trap '' TERM
echo started
while :; do sleep 0.1; done
