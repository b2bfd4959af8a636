#!/bin/sh
# A login shell whose output holds only one marker.
printf '__VANTLE_PATH__/opt/login/bin\n'
