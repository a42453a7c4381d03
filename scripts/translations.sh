#!/usr/bin/env bash
# Brings the English catalogue up to date with the sources: lupdate (Debian:
# qt6-l10n-tools) collects every text marked for translation under src/
# (tr(), QT_TRANSLATE_NOOP, ui::translate()) into
# src/resources/translations/veltrane_en.ts. New texts come in unfinished:
# give each its English <translation> (Qt Linguist, or any text editor) and
# drop type="unfinished"; the build turns the .ts into the catalogue the
# program carries. Prints the texts that still wait for their English.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
ts=src/resources/translations/veltrane_en.ts
# The dialogs' tr() is their base class's own, which translates in the
# dialog class's context; lupdate takes the class's name as the context all
# the same, and its remark that the class is no QObject is left out.
"$lupdate" -silent -locations none -no-obsolete -source-language ja_JP -target-language en src -ts "$ts" \
  2> >(grep -v "lacks Q_OBJECT macro" >&2)
if grep -q 'type="unfinished"' "$ts"; then
  echo "Texts without English in $ts:"
  grep -B1 'type="unfinished"' "$ts" | grep '<source>' | sed 's/^ *//'
  exit 1
fi
