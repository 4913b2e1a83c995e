#!/usr/bin/env bash
# The packaging check: makes the .deb from a configured and built tree, then
# checks it as a player's system would see it. Fails on the first error.
#
#   - lintian finds no error (its warnings are shown);
#   - section games, Depends computed by dpkg-shlibdeps;
#   - the package holds exactly the expected files;
#   - unpacked into a scratch root (dpkg -x): the desktop entry, the metainfo
#     and the manual page pass their validators, the menu entry and the icon
#     name point at what the package installs, the icons are what
#     tools/make_icon.py draws, the copyright names both licences;
#   - the installed program answers --version (the package's version), --help
#     and an unknown option with no display.
#
# Usage: tools/check_package.sh BUILD_DIR WORK_DIR
#   WORK_DIR is emptied; the .deb is left in WORK_DIR/out and unpacked into
#   WORK_DIR/unpacked (the window tests start the installed game from there).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?build folder}
work=${2:?work folder}

fail() {
  echo "package check: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli man python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps.sh installs it)"
done

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"

echo "== building the package"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/nightledger_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one nightledger_*.deb in $work/out"
deb=${debs[0]}
echo "$(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
depends=$(field Depends)
echo "Version: $version"
echo "Section: $(field Section)"
echo "Depends: $depends"
[[ $(field Package) == nightledger ]] || fail "package name is not nightledger"
[[ $(field Section) == games ]] || fail "section is not games"
# dpkg-shlibdeps names the libraries the program links: the C library and
# the window system's at least.
[[ $depends == *libc6* && $depends == *libglut* ]] || fail "Depends lacks libc6 or freeglut: $depends"

echo "== lintian"
lintian --fail-on error --info "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

echo "== contents"
expected=(
  ./usr/games/nightledger
  ./usr/share/applications/nightledger.desktop
  ./usr/share/doc/nightledger/changelog.gz
  ./usr/share/doc/nightledger/copyright
  ./usr/share/man/man6/nightledger.6.gz
  ./usr/share/metainfo/org.nightledger.nightledger.metainfo.xml
)
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/nightledger.png")
done
# Files only (directories end in /), as "mode path".
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort -k2 >"$work/contents"
awk '{print $2}' "$work/contents" >"$work/contents.paths"
printf '%s\n' "${expected[@]}" | sort >"$work/expected.paths"
diff -u "$work/expected.paths" "$work/contents.paths" || fail "package contents differ from the expected paths"
grep -q '^-rwxr-xr-x \./usr/games/nightledger$' "$work/contents" || fail "the program is not mode 0755"

echo "== unpacked into $work/unpacked"
dpkg -x "$deb" "$work/unpacked"
installed=$work/unpacked/usr
metainfo=$installed/share/metainfo/org.nightledger.nightledger.metainfo.xml

# Its hints come with a zero status: any output at all fails the check.
desktop_findings=$(desktop-file-validate "$installed/share/applications/nightledger.desktop" 2>&1) &&
  [[ -z $desktop_findings ]] || fail "desktop entry: $desktop_findings"
appstreamcli validate --no-net --pedantic "$metainfo" ||
  fail "metainfo invalid"
# groff's warnings are the lint: any of them fails the check.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$installed/share/man/man6/nightledger.6.gz" 2>&1 >/dev/null) || fail "man could not format the page"
[[ -z $man_warnings ]] || fail "manual page warnings: $man_warnings"
echo "manual page: no warnings"

exec_line=$(sed -n 's/^Exec=//p' "$installed/share/applications/nightledger.desktop")
[[ -x $installed/games/$exec_line ]] || fail "desktop Exec \"$exec_line\" is not the installed program"
icon_name=$(sed -n 's/^Icon=//p' "$installed/share/applications/nightledger.desktop")
[[ -f $installed/share/icons/hicolor/64x64/apps/$icon_name.png ]] || fail "desktop Icon \"$icon_name\" is not installed"
grep -q '<launchable type="desktop-id">nightledger.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch the desktop entry"
grep -q "release version=\"$version\"" "$metainfo" ||
  fail "metainfo has no release $version"

python3 "$root/tools/make_icon.py" "$work/icons" >/dev/null
for size in 16 32 48 64 128 256; do
  icon=share/icons/hicolor/${size}x${size}/apps/nightledger.png
  cmp -s "$work/icons/hicolor/${size}x${size}/apps/nightledger.png" "$installed/$icon" ||
    fail "$icon is not what tools/make_icon.py draws (run it and commit the icons)"
done

copyright=$installed/share/doc/nightledger/copyright
grep -q '^License: Expat' "$copyright" && grep -q 'Permission is hereby granted' "$copyright" ||
  fail "copyright lacks the MIT licence"
grep -q '^License: CC-BY-SA-4.0' "$copyright" && grep -q 'Ultimate Oldschool PC Font Pack' "$copyright" ||
  fail "copyright lacks the font's CC BY-SA 4.0 notice"

echo "== the installed program"
game=$installed/games/nightledger
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$game" --version) || fail "--version failed"
[[ $output == "nightledger $version" ]] || fail "--version says \"$output\", the package is $version"
echo "$output"
env -u DISPLAY "$game" --help >"$work/help.out" 2>"$work/help.err" || fail "--help failed"
[[ -s $work/help.out && ! -s $work/help.err ]] || fail "--help must print to standard output only"
set +e
env -u DISPLAY "$game" --no-such-option >"$work/bad.out" 2>"$work/bad.err"
status=$?
set -e
((status == 2)) || fail "an unknown option ended with $status, not 2"
[[ ! -s $work/bad.out ]] && (($(wc -l <"$work/bad.err") == 1)) && grep -q -- '--no-such-option' "$work/bad.err" ||
  fail "an unknown option must be named on one line of standard error"

echo "package check passed: $deb"
