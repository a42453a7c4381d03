#!/usr/bin/env bash
# Tests the Windows build under Wine (Debian's wine64, a private prefix made
# for this run, on a virtual display of its own, Xvfb): the engine's Windows
# test executables (the portable cases of the llrp, eventlog, settings,
# locations and link test folders; the serial unit's against a
# pseudo-terminal whose far end the Linux tests/link/serial_far_end plays as
# COM7), the Win32 dialogs made from the application's templates
# (ui_windows), the programs' resources (windows_programs), the operator's
# scenarios on the Win32 dialogs in Japanese (dialog_scenarios, over TCP to
# simulators in the test program and over COM5 to the Linux simulator),
# veltrane-cli.exe --help, the DLLs the programs import (only those Windows
# ships), the setup program (installed silently, its "Apps & features"
# entry and Start menu entry, the installed veltrane-cli.exe run, the
# installed veltrane.exe started in Japanese and in English until its
# connection window shows, then closed; uninstalled silently leaving the
# user's Veltrane.ini, log.txt and other files, and the folder when empty),
# then end to end against the Linux programs:
#   - veltrane-cli.exe inventory over TCP from the Linux veltrane-sim: the
#     tags listed are the simulator's;
#   - the same over a COM port: the simulator's pseudo-terminal is COM5 of the
#     prefix (dosdevices/com5 links to it), inventory, tag write and tag read
#     give what they give over TCP;
#   - veltrane-sim.exe under Wine serves the Linux veltrane-cli one inventory;
#   - a start the reader refuses ends veltrane-cli.exe with exit 1 and the cause;
#   - stream --mqtt into the Linux Mosquitto: every read arrives once, in
#     order; --mqtt-ca is refused with exit 2 (no OpenSSL for Windows here).
# Where Wine is not Windows: a pseudo-terminal has no modem-control lines, so
# Wine's GetCommModemStatus fails on COM5 and the serial unit skips its DTR
# and RTS steps, as it does for any port without those lines; its CTS wait
# reads the driver's hold flag, which Wine never sets there. On a real COM
# port it takes every step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/wine.sh
veltrane_install_deps "${veltrane_windows_deps[@]}"

scripts/build-windows.sh
linux_build=${VELTRANE_BUILD_DIR:-build}
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELTRANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$linux_build" -j "$(nproc)" --target veltrane-sim veltrane-cli serial_far_end
windows_build=$PWD/${VELTRANE_WINDOWS_BUILD_DIR:-build-windows}
linux_sim=$PWD/$linux_build/sim/veltrane-sim
linux_cli=$PWD/$linux_build/tools/veltrane-cli
serial_far_end=$PWD/$linux_build/tests/link/serial_far_end

broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  veltrane_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

echo "== a virtual display and a Wine prefix of their own"
veltrane_wine_start "$work"

# Runs a test executable in `shards` parts at once (GoogleTest's sharding),
# each in the work folder; fails when any part fails.
run_tests() {
  local tests=$1 shards=$2 shard status=0
  local parts=()
  echo "-- $(basename "$tests")"
  for ((shard = 0; shard < shards; shard++)); do
    (cd "$work" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$wine" "$tests" --gtest_brief=1) &
    parts+=($!)
  done
  for shard in "${parts[@]}"; do wait "$shard" || status=1; done
  [ "$status" -eq 0 ] || fail "$(basename "$tests")"
}

# The tests of the serial unit reach their line's far end over TCP; it
# points COM7 at a new pseudo-terminal for each case.
far_end_host="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).9"
"$serial_far_end" "$WINEPREFIX/dosdevices/com7" "$far_end_host" > "$work/far-end.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^port ' "$work/far-end.log" && break
  kill -0 "${pids[-1]}" 2>/dev/null || { cat "$work/far-end.log" >&2; fail "serial_far_end did not start"; }
  sleep 0.1
done
far_end_port=$(sed -n 's/^port //p' "$work/far-end.log")
[ -n "$far_end_port" ] || fail "serial_far_end did not start in time"
export VELTRANE_SERIAL_FAR_END=$far_end_host:$far_end_port VELTRANE_SERIAL_FAR_END_PORT=COM7

echo "== the engine's tests"
for tests in "$windows_build"/tests/*/*_tests.exe; do
  # The session's cases mostly wait out the reader's own time-outs. The
  # operator's scenarios run further on, beside the COM5 simulator.
  case $(basename "$tests") in
    session_tests.exe) run_tests "$tests" 3 ;;
    dialog_scenarios_tests.exe) ;;
    *) run_tests "$tests" 1 ;;
  esac
done

echo "== the windows' language follows the user's UI language"
for language in ja en; do
  locale=$([ "$language" = ja ] && echo ja_JP.UTF-8 || echo en_US.UTF-8)
  (cd "$work" && LANG=$locale LC_ALL=$locale VELTRANE_EXPECTED_UI_LANGUAGE=$language \
    "$wine" "$windows_build/tests/ui_windows/ui_windows_tests.exe" --gtest_filter='DesktopLanguage.*' --gtest_brief=1) ||
    fail "the UI language under LANG=$locale"
done

echo "== veltrane-cli.exe --help names the Windows places of its files"
help=$(cd "$work" && "$wine" "$windows_build/tools/veltrane-cli.exe" --help | tr -d '\r')
for place in '%APPDATA%\veltrane\Veltrane.ini' '%LOCALAPPDATA%\veltrane\log.txt'; do
  grep -qF "$place" <<< "$help" || fail "--help does not name $place"
done
! grep -q XDG_ <<< "$help" || fail "--help names the XDG places on Windows"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")
setup=$windows_build/veltrane-setup-$version.exe
[ -f "$setup" ] || fail "no setup program $setup"

echo "== the programs and the setup program import only DLLs that Windows ships"
windows_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
              oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll ws2_32.dll)
for exe in "$windows_build/veltrane.exe" "$windows_build/tools/veltrane-cli.exe" "$windows_build/sim/veltrane-sim.exe" \
           "$windows_build/tools/llrp-decode.exe" "$setup"; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]'); do
    [[ " ${windows_dlls[*]} " == *" $dll "* ]] || fail "$(basename "$exe") needs $dll, which Windows does not ship"
  done
done

echo "== the setup program installs and uninstalls silently, per user"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrane'
installed=("veltrane.exe" "veltrane-cli.exe" "veltrane-sim.exe" "llrp-decode.exe" "uninstall.exe")
start_menu_entry() { echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/Veltrane.lnk; }
# Installs silently (the setup program ends when it is done); prints the
# folder it installed into.
install_silently() {
  (cd "$work" && "$wine" "$setup" /S >&2) || fail "the setup program exited with $?"
  local folders=("$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Veltrane)
  [ ${#folders[@]} -eq 1 ] && [ -d "${folders[0]}" ] || fail "nothing installed in %LOCALAPPDATA%\\Programs\\Veltrane"
  echo "${folders[0]}"
}
# The entry's value: registry_value NAME.
registry_value() {
  "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
# Uninstalls silently as a site roll-out does, with the entry's
# QuietUninstallString, and waits for the end: an NSIS uninstaller copies
# itself away and returns at once unless told its folder with _?=, so the
# copy is made here, and the one in the folder is removed as any other file.
uninstall_silently() {
  local quiet location
  quiet=$(registry_value QuietUninstallString)
  location=$(registry_value InstallLocation)
  [[ $quiet == "\"$location\\uninstall.exe\" /S" ]] || fail "QuietUninstallString is $quiet"
  cp "$1/uninstall.exe" "$work/uninstall-copy.exe"
  (cd "$work" && "$wine" "$work/uninstall-copy.exe" /S "_?=$location") || fail "the uninstaller exited with $?"
}

folder=$(install_silently)
for file in "${installed[@]}"; do [ -f "$folder/$file" ] || fail "$file is not installed"; done
(cd "$work" && "$wine" "$folder/veltrane-cli.exe" --help > "$work/installed-help.txt") ||
  fail "the installed veltrane-cli.exe --help exited with $?"
grep -q inventory "$work/installed-help.txt" || fail "the installed veltrane-cli.exe --help said: $(cat "$work/installed-help.txt")"
[ -f "$(start_menu_entry)" ] || fail "no Start menu entry Veltrane.lnk"
# The installed windows' program, as the Start menu starts it: its
# connection window shows in the user's language, and closing it ends it.
for language in ja en; do
  locale=$([ "$language" = ja ] && echo ja_JP.UTF-8 || echo en_US.UTF-8)
  (cd "$work" && LANG=$locale LC_ALL=$locale VELTRANE_EXPECTED_UI_LANGUAGE=$language \
    VELTRANE_INSTALLED_PROGRAM="$("$wine" winepath -w "$folder/veltrane.exe" | tr -d '\r')" \
    "$wine" "$windows_build/tests/ui_windows/ui_windows_tests.exe" --gtest_filter='InstalledProgram.*' --gtest_brief=1) ||
    fail "the installed veltrane.exe under LANG=$locale"
done
[ "$(registry_value DisplayName)" = Veltrane ] || fail "the entry's DisplayName is $(registry_value DisplayName)"
[ "$(registry_value DisplayVersion)" = "$version" ] ||
  fail "the entry's DisplayVersion is $(registry_value DisplayVersion)"
[ "$(registry_value Publisher)" = Veltrane ] || fail "the entry's Publisher is $(registry_value Publisher)"
location=$(registry_value InstallLocation)
[ "$("$wine" winepath -u "$location" | tr -d '\r')" -ef "$folder" ] || fail "the entry's InstallLocation is $location"
icon=$(registry_value DisplayIcon)
[[ $icon == "$location\\"*.exe,0 ]] && [ -f "$folder/$(sed 's/.*\\//; s/,0$//' <<< "$icon")" ] ||
  fail "the entry's DisplayIcon is $icon"
for name in UninstallString EstimatedSize NoModify NoRepair; do
  [ -n "$(registry_value "$name")" ] || fail "the entry has no $name"
done
# The user's files beside the programs, which the uninstaller leaves.
user_files=("Veltrane.ini" "log.txt" "log.txt.1" "notes.txt")
for file in "${user_files[@]}"; do echo "$file of the user" > "$folder/$file"; done
uninstall_silently "$folder"
[ "$(ls "$folder" | sort)" = "$(printf '%s\n' "${user_files[@]}" | sort)" ] ||
  fail "after the uninstall the folder holds: $(ls "$folder")"
! "$wine" reg query "$uninstall_key" > /dev/null 2>&1 || fail "the uninstall left the Apps & features entry"
[ ! -e "$(start_menu_entry)" ] || fail "the uninstall left the Start menu entry"
# Installed again over the user's files, which stay; uninstalled without
# them, the folder goes too.
folder=$(install_silently)
[ "$(cat "$folder/Veltrane.ini")" = "Veltrane.ini of the user" ] || fail "the setup program replaced Veltrane.ini"
rm "${user_files[@]/#/$folder/}"
uninstall_silently "$folder"
[ ! -e "$folder" ] || fail "the uninstall left the empty folder: $(ls "$folder")"

# The tags the simulators hold, and an address block of this run's own.
cat > "$work/tags.txt" <<'TAGS'
300833B2DDD9014000000001 E2801130200000000001 CAFEBEEF
300833B2DDD9014000000002 E2801130200000000002 00000000
300833B2DDD9014000000003 E2801130200000000003 12345678
TAGS
expected_epcs=$(cut -d' ' -f1 "$work/tags.txt" | sort)
block="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1))"

# Starts a simulator in the background and waits for the line it prints once
# it serves: start_sim LOG PATTERN COMMAND...
start_sim() {
  local log=$1 pattern=$2
  shift 2
  "$@" > "$log" 2>&1 &
  pids+=($!)
  local _
  for _ in $(seq 600); do
    grep -q "$pattern" "$log" && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$log" >&2; fail "the simulator did not start: $*"; }
    sleep 0.1
  done
  fail "the simulator did not start in time: $*"
}

# The EPC column of an inventory printed with --csv.
epcs_of() { tail -n +2 | cut -d, -f2 | tr -d ' "' | sort; }

cli_exe() { (cd "$work" && "$wine" "$windows_build/tools/veltrane-cli.exe" "$@"); }

echo "== veltrane-cli.exe over TCP to the Linux simulator"
start_sim "$work/tcp-sim.log" listening "$linux_sim" --bind "$block.1" --tag-file "$work/tags.txt"
tcp_epcs=$(cli_exe inventory --host "$block.1" --seconds 2 --csv | tr -d '\r' | epcs_of)
[ "$tcp_epcs" = "$expected_epcs" ] || fail "TCP inventory listed: $tcp_epcs"
access=(--epc 300833B2DDD9014000000002 --bank user --pointer 0)
tcp_write=$(cli_exe write --host "$block.1" "${access[@]}" --data "BEEF 0042" | tr -d '\r')
tcp_read=$(cli_exe read --host "$block.1" "${access[@]}" --count 2 | tr -d '\r')
echo "$tcp_read" | grep -q "BEEF 0042" || fail "TCP read after the write: $tcp_read"

echo "== veltrane-cli.exe over COM5, the Linux simulator's pseudo-terminal"
start_sim "$work/serial-sim.log" 'serial:' "$linux_sim" --serial --serial-link "$WINEPREFIX/dosdevices/com5" \
  --tag-file "$work/tags.txt"
serial_epcs=$(cli_exe inventory --port COM5 --seconds 2 --csv | tr -d '\r' | epcs_of)
[ "$serial_epcs" = "$tcp_epcs" ] || fail "COM5 inventory listed: $serial_epcs"
serial_write=$(cli_exe write --port COM5 "${access[@]}" --data "BEEF 0042" | tr -d '\r')
serial_read=$(cli_exe read --port COM5 "${access[@]}" --count 2 | tr -d '\r')
[ "$serial_write" = "$tcp_write" ] || fail "COM5 write gave: $serial_write (TCP: $tcp_write)"
[ "$serial_read" = "$tcp_read" ] || fail "COM5 read gave: $serial_read (TCP: $tcp_read)"

echo "== the operator's scenarios on the Win32 dialogs, on a Japanese Windows"
# Over TCP to simulators of their own, and over COM5 to the simulator above.
# VELTRANE_WINDOW_SCREENSHOTS, a folder, asks them for the windows' pictures
# (scripts/screenshots.sh).
screenshots=
[ -z "${VELTRANE_WINDOW_SCREENSHOTS:-}" ] || screenshots="Z:$(realpath "$VELTRANE_WINDOW_SCREENSHOTS")"
(cd "$work" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 VELTRANE_SCENARIO_SERIAL_PORT=COM5 \
  VELTRANE_WINDOW_SCREENSHOTS="$screenshots" \
  VELTRANE_SCENARIO_SERIAL_TAGS="Z:$work/tags.txt" \
  "$wine" "$windows_build/tests/dialog_scenarios/dialog_scenarios_tests.exe" --gtest_brief=1) ||
  fail "the operator's scenarios"

echo "== veltrane-sim.exe under Wine, to the Linux veltrane-cli"
start_sim "$work/windows-sim.log" listening "$wine" "$windows_build/sim/veltrane-sim.exe" --bind "$block.2" \
  --tag-file "Z:$work/tags.txt"
windows_sim_epcs=$("$linux_cli" inventory --host "$block.2" --seconds 2 --csv | epcs_of)
[ "$windows_sim_epcs" = "$expected_epcs" ] || fail "the Windows simulator's inventory listed: $windows_sim_epcs"

echo "== a refused start ends veltrane-cli.exe with exit 1 and the cause"
start_sim "$work/fault-sim.log" listening "$linux_sim" --bind "$block.3" --tag-file "$work/tags.txt" \
  --fault status:ENABLE_ROSPEC:M_ParameterError
status=0
cli_exe inventory --host "$block.3" --seconds 2 > "$work/refused.out" 2> "$work/refused.err" || status=$?
[ "$status" -eq 1 ] || fail "a refused start exited with $status"
grep -q "M_ParameterError" "$work/refused.err" || fail "a refused start said: $(cat "$work/refused.err")"

echo "== veltrane-cli.exe stream into the Linux Mosquitto: every read arrives once, in order"
# The broker logs to its standard error: started as root it becomes the user
# "mosquitto", which could not open a file in this run's folder.
cat > "$work/mosquitto.conf" <<CONF
listener 1883 $block.4
allow_anonymous true
log_dest stderr
log_type information
log_type subscribe
CONF
"$broker" -c "$work/mosquitto.conf" > "$work/broker.log" 2>&1 &
pids+=($!)
wait_for() {  # wait_for FILE PATTERN WHAT
  local _
  for _ in $(seq 300); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "$3"
}
wait_for "$work/broker.log" "Opening ipv4 listen socket on port 1883" "the broker did not start"
mosquitto_sub -h "$block.4" -q 1 -i windows-test -t 'veltrane/#' -v > "$work/received.txt" 2>&1 &
pids+=($!)
wait_for "$work/broker.log" "windows-test 1 veltrane/#" "the subscriber did not subscribe"
start_sim "$work/stream-sim.log" listening "$linux_sim" --bind "$block.5" --tag-file "$work/tags.txt"
cli_exe stream --host "$block.5" --mqtt "$block.4" --seconds 3 > /dev/null 2> "$work/stream.err" ||
  fail "stream --mqtt exited with $?: $(cat "$work/stream.err")"
wait_for "$work/received.txt" "status offline" "no offline state arrived"
reads=$(tr -d '\r' < "$work/stream.err" | sed -n 's/.*stream ended: \([0-9]*\) reads, 0 dropped, 0 not delivered.*/\1/p')
[ -n "$reads" ] && [ "$reads" -gt 0 ] || fail "the stream said: $(cat "$work/stream.err")"
seqs=$(grep "^veltrane/$block.5/reads " "$work/received.txt" | sed 's/.*"seq": \([0-9]*\).*/\1/')
[ "$seqs" = "$(seq "$reads")" ] || fail "the subscriber got $(echo "$seqs" | wc -l) reads, not seq 1 to $reads in order"

echo "== without TLS in this build, --mqtt-ca is refused with exit 2"
status=0
cli_exe stream --host "$block.5" --mqtt "$block.4" --mqtt-ca ca.crt > /dev/null 2> "$work/tls.err" || status=$?
[ "$status" -eq 2 ] || fail "stream --mqtt-ca exited with $status"
grep -q "no TLS" "$work/tls.err" || fail "stream --mqtt-ca said: $(cat "$work/tls.err")"

echo "test-windows: all passed"
