#!/usr/bin/env bash
# The packaging check: makes the .deb twice as tools/package.sh makes it and
# checks it as a player's system, a Debian packager and a second builder
# would see it. Fails on the first error.
#
#   - reproducible: the source (tracked and new files, as they are now) is
#     copied into two folders of different names, the second with fresh
#     time stamps, and each copy is packaged, one under umask 022 and one
#     under 002; the two .debs must be the same byte for byte (diffoscope
#     shows how they differ when they are not);
#   - the package build needs neither GoogleTest nor Google Benchmark
#     (tools/package.sh forbids CMake to look for them);
#   - blhc finds Debian's flags on every compile and link of both builds, and
#     hardening-check finds no "no" in the packaged program;
#   - lintian finds no error and no warning;
#   - section games, Depends computed by dpkg-shlibdeps;
#   - the package holds exactly the expected files, with fixed modes;
#   - unpacked into a scratch root (dpkg -x): the desktop entry, the metainfo
#     and the manual page pass their validators, the menu entry starts the
#     program by its full path and offers to play in a terminal, the icon
#     name points at what the package installs, the icons are what
#     tools/make_icon.py draws, packaging/screenshot.png is what
#     tools/make_screenshot.sh takes from the packaged game's window, the
#     copyright names both licences and carries the full CC BY-SA 4.0 text,
#     the same as Debian's fonts-pc carries;
#   - the installed program answers --version (the package's version),
#     --help and -h, and refuses an unknown option and a stray argument,
#     with no display.
#
# Usage: tools/check_package.sh WORK_DIR
#   WORK_DIR is emptied; the .deb is left in WORK_DIR/out and unpacked into
#   WORK_DIR/unpacked (the window tests start the installed game from there).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(realpath -m "${1:?work folder}")

fail() {
  echo "package check: $*" >&2
  exit 1
}

for tool in git cmake cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian blhc hardening-check diffoscope \
  desktop-file-validate appstreamcli man python3 Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/deps.sh test installs it)"
done
fonts_pc_copyright=/usr/share/doc/fonts-pc/copyright
[[ -r $fonts_pc_copyright ]] || fail "$fonts_pc_copyright is missing (bash tools/deps.sh test installs fonts-pc)"

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"

# Both builds stamp the commit's time, as a builder of a release would.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) || fail "$root is not a git checkout"
export SOURCE_DATE_EPOCH

# The files of the work tree that git knows or would take (no build output).
git -C "$root" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $root/$file ]] && printf '%s\0' "$file"; done >"$work/source-files"

# Both copies are taken before either build, so both hold the same source
# even when the work tree changes meanwhile; each is made and packaged under
# its own umask, into WORK_DIR/NAME/out.
copy() {
  local source=$1 mask=$2
  shift 2
  mkdir -p "$source"
  (umask "$mask" && tar -C "$root" --null -T "$work/source-files" -cf - | tar -C "$source" "$@" -xf -)
}
build() {
  local name=$1 source=$2 mask=$3
  mkdir -p "$work/$name/out"
  echo "== package build $name: $source, umask $mask"
  (umask "$mask" && bash "$source/tools/package.sh" --no-lintian "$work/$name/out") >"$work/$name/package.log" 2>&1 ||
    { tail -n 40 "$work/$name/package.log" >&2; fail "tools/package.sh failed in $source (umask $mask)"; }
  cp "$source/build/package/build.log" "$work/$name/build.log"
}
first=$work/first/nightledger second=$work/second/elsewhere/src
copy "$first" 022
copy "$second" 002 --touch
build first "$first" 022
build second "$second" 002

debs=("$work"/first/out/nightledger_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one nightledger_*.deb in $work/first/out"
deb=${debs[0]}
second_deb=$work/second/out/$(basename "$deb")
[[ -f $second_deb ]] || fail "the second build made no $(basename "$deb")"

echo "== reproducible"
sha256sum "$deb" "$second_deb"
if ! cmp -s "$deb" "$second_deb"; then
  diffoscope --text "$work/diffoscope.txt" "$deb" "$second_deb" >/dev/null 2>&1 || true
  head -n 80 "$work/diffoscope.txt" >&2
  fail "two builds of the same source differ (the whole comparison: $work/diffoscope.txt)"
fi
cp "$deb" "$work/out/"
deb=$work/out/$(basename "$deb")
echo "the two builds are the same byte for byte"

echo "== blhc"
# blhc reads a build log from the line where dpkg-buildpackage names the
# host architecture; the package is built without it, so the line is put
# before the compiler lines.
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
for name in first second; do
  { echo "dpkg-buildpackage: info: host architecture $arch"; cat "$work/$name/build.log"; } >"$work/$name/blhc.log"
  blhc "$work/$name/blhc.log" || fail "blhc: Debian's flags are missing in the $name build ($work/$name/build.log)"
  echo "$name build: $(grep -c -- ' -c ' "$work/$name/build.log") compiles and the link have Debian's flags"
done

field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
depends=$(field Depends)
basename "$deb"
echo "Version: $version"
echo "Section: $(field Section)"
echo "Depends: $depends"
[[ $(field Package) == nightledger ]] || fail "package name is not nightledger"
[[ $(field Section) == games ]] || fail "section is not games"
# dpkg-shlibdeps names the libraries the program links: the C library and
# the window system's at least.
[[ $depends == *libc6* && $depends == *libglut* ]] || fail "Depends lacks libc6 or freeglut: $depends"
# libspeechd is loaded only for --speak: recommended, never a dependency.
recommends=$(field Recommends)
[[ $recommends == *speech-dispatcher* && $depends != *speechd* ]] ||
  fail "speech-dispatcher is not recommended, or libspeechd is a dependency: Recommends: $recommends"

echo "== lintian"
lintian --fail-on error,warning --info "$deb" | tee "$work/lintian.log" || fail "lintian reports errors or warnings"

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
# Every other file 0644 and every folder 0755, whatever the builder's umask.
odd_modes=$(dpkg-deb --contents "$deb" |
  awk '$6 != "./usr/games/nightledger" && $1 != "-rw-r--r--" && $1 != "drwxr-xr-x" {print $1, $6}')
[[ -z $odd_modes ]] || fail "files or folders not 0644/0755: $odd_modes"

echo "== unpacked into $work/unpacked"
dpkg -x "$deb" "$work/unpacked"
installed=$work/unpacked/usr
metainfo=$installed/share/metainfo/org.nightledger.nightledger.metainfo.xml
desktop=$installed/share/applications/nightledger.desktop

echo "== hardening-check"
# Control-flow protection cannot be had on Debian 12: the C library's start
# files (Scrt1.o, crti.o) carry no IBT/SHSTK note, so the linker marks no
# program there, whatever its own flags. hardening-check then says
# "(ignored)" after that "no".
hardening=$(hardening-check --nocfprotection "$installed/games/nightledger") ||
  { echo "$hardening" >&2; fail "hardening-check fails"; }
echo "$hardening"
refused=$(grep -E ': no\b' <<<"$hardening" | grep -v '(ignored)$' || true)
[[ -z $refused ]] || fail "hardening-check says \"no\": $refused"

# Its hints come with a zero status: any output at all fails the check.
desktop_findings=$(desktop-file-validate "$desktop" 2>&1) &&
  [[ -z $desktop_findings ]] || fail "desktop entry: $desktop_findings"
appstreamcli validate --no-net --pedantic "$metainfo" ||
  fail "metainfo invalid"
# groff's warnings are the lint: any of them fails the check.
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$installed/share/man/man6/nightledger.6.gz" 2>&1 >/dev/null) || fail "man could not format the page"
[[ -z $man_warnings ]] || fail "manual page warnings: $man_warnings"
echo "manual page: no warnings"

# The menu entry's commands, one "group: Exec" line per group.
execs=$(python3 - "$desktop" <<'EOF'
import configparser, sys
entry = configparser.ConfigParser(interpolation=None, strict=True)
entry.optionxform = str
entry.read(sys.argv[1], encoding="utf-8")
for group in entry.sections():
    print(f"{group}: {entry[group].get('Exec', '')}")
print(f"Actions: {entry['Desktop Entry'].get('Actions', '')}")
EOF
) || fail "could not read the desktop entry"
echo "$execs"
# A launcher's PATH need not hold /usr/games (gio under systemd's default
# search path does not): the entry names the program in full.
expected_execs="Desktop Entry: /usr/games/nightledger
Desktop Action terminal: x-terminal-emulator -e /usr/games/nightledger --terminal
Desktop Action speak: /usr/games/nightledger --speak
Actions: terminal;speak;"
[[ $execs == "$expected_execs" ]] || fail "the desktop entry's commands are not: $expected_execs"
[[ -x $work/unpacked/usr/games/nightledger ]] || fail "the desktop entry's program is not in the package"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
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
# The screenshot is the packaged game's own window, as the script takes it.
bash "$root/tools/make_screenshot.sh" "$installed/games/nightledger" "$work/screenshot.png" >/dev/null ||
  fail "tools/make_screenshot.sh could not take the packaged game's window"
cmp -s "$work/screenshot.png" "$root/packaging/screenshot.png" ||
  fail "packaging/screenshot.png is not what tools/make_screenshot.sh takes from the packaged game (run it and commit the picture)"
echo "screenshot: what the packaged game shows"

copyright=$installed/share/doc/nightledger/copyright
grep -q '^License: Expat' "$copyright" && grep -q 'Permission is hereby granted' "$copyright" ||
  fail "copyright lacks the MIT licence"
grep -q '^License: CC-BY-SA-4.0' "$copyright" && grep -q 'Ultimate Oldschool PC Font Pack' "$copyright" ||
  fail "copyright lacks the font's CC BY-SA 4.0 notice"
grep -Eq '^Copyright: [0-9]{4}(-[0-9]{4})? VileR' "$copyright" || fail "the font's copyright line has no year"
# Debian's common licences hold no CC BY-SA 4.0, so the file carries its
# whole text: the same as the font's own Debian package carries.
python3 - "$copyright" "$fonts_pc_copyright" <<'EOF' || fail "copyright's CC BY-SA 4.0 text is not the full licence"
import sys

def licence_text(path, name):
    """The body of the stand-alone "License: NAME" paragraph or the one
    that follows a Files paragraph's License line."""
    lines = open(path, encoding="utf-8").read().split("\n")
    for index, line in enumerate(lines):
        if line == "License: " + name and index + 1 < len(lines) and lines[index + 1].startswith(" "):
            body = []
            for following in lines[index + 1:]:
                if not following.startswith(" "):
                    break
                body.append(following)
            return body
    sys.exit(f"{path}: no text for {name}")

ours = licence_text(sys.argv[1], "CC-BY-SA-4.0")
debian = licence_text(sys.argv[2], "CC-BY-SA-4.0-Int")
if ours != debian:
    sys.exit(f"{len(ours)} lines against the {len(debian)} of {sys.argv[2]}")
print(f"copyright: the full CC BY-SA 4.0 text ({len(ours)} lines)")
EOF

echo "== the installed program"
game=$installed/games/nightledger
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$game" --version) || fail "--version failed"
[[ $output == "nightledger $version" ]] || fail "--version says \"$output\", the package is $version"
echo "$output"
env -u DISPLAY "$game" --help >"$work/help.out" 2>"$work/help.err" || fail "--help failed"
[[ -s $work/help.out && ! -s $work/help.err ]] || fail "--help must print to standard output only"
env -u DISPLAY "$game" -h >"$work/h.out" 2>&1 || fail "-h failed"
cmp -s "$work/help.out" "$work/h.out" || fail "-h does not print what --help prints"
for argument in --no-such-option extra; do
  set +e
  env -u DISPLAY "$game" "$argument" >"$work/bad.out" 2>"$work/bad.err"
  status=$?
  set -e
  ((status == 2)) || fail "\"$argument\" ended with $status, not 2"
  [[ ! -s $work/bad.out ]] && (($(wc -l <"$work/bad.err") == 1)) && grep -q -- "\"$argument\"" "$work/bad.err" ||
    fail "\"$argument\" must be named on one line of standard error"
  echo "refused: $(cat "$work/bad.err")"
done

echo "package check passed: $deb"
