#!/usr/bin/env bash
# Checks a Debian package that scripts/package.sh built: its name and control
# fields, that it holds the programs, the desktop entry, the icons and the
# manual pages, that the desktop entry validates and the manual pages format
# without warnings, that it depends on Qt and on the fonts and Qt
# translations the windows use, and that the dashboard's unit serves the
# installed page, which has every file it loads and no npm folder. Usage: scripts/check-package.sh PACKAGE.deb
set -euo pipefail
package=$(realpath "${1:?usage: scripts/check-package.sh PACKAGE.deb}")
cd "$(dirname "$0")/.."
source scripts/deps.sh
veltrane_install_deps "${veltrane_packaging_deps[@]}"

failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}

version=$(sed -n 's/^project(Veltrane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)
[ "$(basename "$package")" = "veltrane_${version}_${architecture}.deb" ] ||
  fail "file name $(basename "$package"), expected veltrane_${version}_${architecture}.deb"

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = veltrane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), expected $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The package names alone, one a line, without their version constraints.
depended=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for wanted in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 \
              fonts-noto-cjk fonts-crosextra-carlito qt6-translations-l10n; do
  grep -qxF "$wanted" <<<"$depended" || fail "Depends lacks $wanted: $depends"
done

grep -qxF websockify <<<"$(field Recommends | sed 's/ *([^)]*)//g; s/, */\n/g')" ||
  fail "Recommends lacks websockify: $(field Recommends)"

contents=$(dpkg-deb --contents "$package" | awk '{print $NF}')
expected=(./usr/bin/veltrane ./usr/bin/veltrane-sim ./usr/bin/veltrane-cli ./usr/bin/llrp-decode
          ./usr/share/applications/veltrane.desktop ./usr/lib/systemd/system/veltrane-stream@.service
          ./usr/lib/systemd/system/veltrane-dashboard.service ./usr/share/veltrane/dashboard/index.html)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/veltrane.png")
done
for page in veltrane veltrane-sim veltrane-cli llrp-decode; do
  expected+=("./usr/share/man/man1/$page.1.gz")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$package" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/veltrane.desktop" || fail "the desktop entry does not validate"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -Tutf8 -K utf8 -ww -z 2>&1) || fail "$(basename "$page") does not format"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
dashboard=/usr/share/veltrane/dashboard
unit="$unpacked/usr/lib/systemd/system/veltrane-dashboard.service"
grep -q "^ExecStart=/usr/bin/websockify --web $dashboard " "$unit" || fail "the dashboard's unit does not serve $dashboard"
grep -q '^WantedBy=' "$unit" || fail "the dashboard's unit cannot be enabled"
# Every script and style sheet the page loads, and the modules those import.
loaded=$(grep -ohE '(src|href)="[^":]+"|from '"'"'\./[^'"'"']+'"'"'' "$unpacked$dashboard"/index.html "$unpacked$dashboard"/*.js |
         sed -E "s/^(src|href)=\"//; s/^from '\.\///; s/[\"']$//" | sort -u)
[ -n "$loaded" ] || fail "the dashboard page loads nothing"
for file in $loaded; do
  [ -s "$unpacked$dashboard/$file" ] || fail "the dashboard lacks $file"
done
grep -q node_modules <<<"$contents" && fail "the package holds an npm folder"
for program in "$unpacked"/usr/bin/*; do
  file "$program" | grep -q 'stripped$' && ! file "$program" | grep -q 'not stripped' ||
    fail "$(basename "$program") is not stripped"
done

if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures problem(s) in $package" >&2
  exit 1
fi
echo "check-package: $package is complete"
