#!/bin/sh
# A login shell whose profile prints text of its own around the marked path.
echo 'Welcome back'
printf 'motd __VANTLE_PATH__/opt/login/bin:/usr/bin__VANTLE_PATH__ trailing\n'
