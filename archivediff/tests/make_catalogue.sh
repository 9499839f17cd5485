#!/bin/sh
# The French message catalogue of murvane (msgfmt of tests/data/catalogue_fr.po) and the locale
# fr_FR.UTF-8 (localedef), made once per ctest run for the translated-text tests
# (vq_add_preparation archivediff_catalogue):
#   <folder>/catalogue/fr/LC_MESSAGES/KVTR_INSTALL_TREVASK.mo   (MURVANE_LOCALEDIR)
#   <folder>/locales/fr_FR.UTF-8                                (LOCPATH)
#   make_catalogue.sh <catalogue_fr.po> <folder>
set -eu
po=$1
folder=$2
mkdir -p "$folder/catalogue/fr/LC_MESSAGES" "$folder/locales"
msgfmt -o "$folder/catalogue/fr/LC_MESSAGES/KVTR_INSTALL_TREVASK.mo" "$po"
localedef -i fr_FR -f UTF-8 "$folder/locales/fr_FR.UTF-8" >/dev/null
