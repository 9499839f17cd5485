#!/bin/sh
# Runs one preparation (see vq_add_preparation in VqTests.cmake): empties its folder and runs the
# command with the folder as its last argument; what the command leaves there is what the tests
# read until the next run.
#   prepare.sh <folder> <command...>
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
exec "$@" "$folder"
