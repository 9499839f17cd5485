#!/bin/sh
# The locales the setup kit's tests (and the installer's) run under, built side by side with
# localedef into one folder to name in LOCPATH: each character set the local character set knows,
# and en_US.UTF-8. Building them is what costs time, so a ctest run does it once
# (vq_add_preparation setupkit_locales).
#   make_locales.sh <folder>
set -eu
folder=$1
status=0
for entry in en_US.ISO8859-1:ISO-8859-1:en_US ja_JP.eucJP:EUC-JP:ja_JP ko_KR.eucKR:EUC-KR:ko_KR \
    zh_CN.GB2312:GB2312:zh_CN zh_TW:EUC-TW:zh_TW en_US.UTF-8:UTF-8:en_US; do
  name=${entry%%:*}
  rest=${entry#*:}
  localedef -f "${rest%%:*}" -i "${rest#*:}" "$folder/$name" &
done
for job in $(jobs -p); do
  wait "$job" || status=1
done
exit $status
