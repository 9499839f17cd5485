#!/bin/sh
# Seeds for the PostScript scanner's fuzz target: the CMaps of poppler-data under 16 KB, copied
# into the folder given as the only argument.
set -eu
find /usr/share/poppler/cMap -type f -size -16k -exec cp {} "$1" \;
