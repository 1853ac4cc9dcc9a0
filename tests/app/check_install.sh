#!/usr/bin/env bash
# The program installed as a Linux program: `cmake --install` of the build folder into a staging folder
# (DESTDIR, prefix /usr), the layout and the desktop files checked by the platform's own validators, and
# the installed executable started with a fresh home folder: it must fill the data folder from
# share/tavrine and show its window, and started again, open the installed manual on F1. Runs on a display of its own (tests/support/own_display.sh).
# Usage: check_install.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$1
output=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrine-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$output"
fail() { echo "check_install: $*" >&2; exit 1; }

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" || {
    cat "$work/install.log" >&2; fail "cmake --install failed"; }
root="$stage/usr"
id=org.dunmoor.Tavrine

[ -x "$root/bin/tavrine" ] || fail "no bin/tavrine"
for shipped in Colors/default.colors Papers/Aquarelle.png Presets/paper.presets Brushes; do
    [ -e "$root/share/tavrine/$shipped" ] || fail "no share/tavrine/$shipped"
done
# Nothing of the shipped content beside the executable any more: that was the build folder's form.
[ ! -e "$root/bin/Brushes" ] || fail "the shipped content was installed into bin/"
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "no icon $icon"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a ${size}x${size} PNG"
    [ -f "$root/share/icons/hicolor/${size}x${size}/mimetypes/application-x-tavrine.png" ] ||
        fail "no ${size}x${size} icon of the artwork type"
done

desktop="$root/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
grep -qx 'Exec=tavrine %f' "$desktop" || fail "the entry does not pass a file"
grep -q '^Categories=.*Graphics;.*2DGraphics;' "$desktop" || fail "the entry's categories"
grep -q '^MimeType=application/x-tavrine;' "$desktop" || fail "the entry's file type"
[ -f "$root/share/icons/hicolor/48x48/apps/$(sed -n 's/^Icon=//p' "$desktop").png" ] ||
    fail "the entry's icon is not installed"

metainfo="$root/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refused $metainfo"

# The file type, compiled by the platform's tool into a MIME database of its own: "*.tav" is an artwork.
mime="$work/mime"
mkdir -p "$mime/packages"
cp "$root/share/mime/packages/$id.xml" "$mime/packages/"
update-mime-database "$mime" || fail "update-mime-database refused the file type"
grep -q '^application/x-tavrine:\*\.tav$' "$mime/globs" || fail "the type has no *.tav glob"
grep -q '^application/x-tavrine application/zip$' "$mime/subclasses" || fail "the type is not a zip"

# The installed program, as the desktop starts it: a fresh home, no build folder in sight.
home="$work/home"
mkdir -p "$home"
set +e
env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_DATA_HOME="$home/share" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-}" \
    TAVRINE_TEST_QUIT_AFTER_MS=8000 TAVRINE_TEST_SCREENSHOT="$output/installed_program.png" \
    timeout 180 "$root/bin/tavrine" >"$work/program.log" 2>&1
code=$?
set -e
[ "$code" -eq 0 ] || { tail -40 "$work/program.log" >&2; fail "the installed program ended with code $code"; }
data="$home/share/Dunmoor/Tavrine 2"
for shipped in Colors/default.colors Papers/Aquarelle.png Presets/paper.presets; do
    [ -f "$data/$shipped" ] || fail "the first start did not copy $shipped into the data folder"
done
grep -qx "$root/bin/tavrine" "$data/Data/app_location.dat" || fail "the program did not record its place"
[ -s "$output/installed_program.png" ] || fail "no screenshot of the installed program"
# A window was shown: the screenshot is not one flat colour.
colours=$(convert "$output/installed_program.png" -format '%k' info:)
[ "$colours" -gt 16 ] || fail "the screenshot shows no window ($colours colours)"
# The Help command of the installed program, started again from there: F1 asks the desktop to open the
# manual that the installation brings in share/tavrine/Documents. Qt hands a local file to xdg-open, which
# a stand-in on PATH records. The manual must be the PDF with the program's screenshots in it.
manual="$root/share/tavrine/Documents/Tavrine_Manual_v.2.0.0.pdf"
[ -f "$manual" ] || fail "no share/tavrine/Documents/Tavrine_Manual_v.2.0.0.pdf"
pages=$(pdfinfo "$manual" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge 10 ] || fail "the installed manual has ${pages:-no} pages"
sizes=$(pdfimages -list "$manual" | awk '$3 == "image" { print $4 "x" $5 }')
pictures="$(dirname "$0")/../../docs/manual/pictures"
for picture in "$pictures"/*.png; do
    size=$(identify -format '%wx%h' "$picture")
    grep -qx "$size" <<<"$sizes" || fail "the installed manual lacks the screenshot $(basename "$picture")"
done
opener="$work/opener"
mkdir -p "$opener"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$work/opened.txt" >"$opener/xdg-open"
chmod +x "$opener/xdg-open"
env -i PATH="$opener:$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_DATA_HOME="$home/share" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    OMP_WAIT_POLICY="${OMP_WAIT_POLICY:-}" TAVRINE_TEST_QUIT_AFTER_MS=120000 \
    timeout 180 "$root/bin/tavrine" >"$work/help.log" 2>&1 &
program=$!
window=""
for _ in $(seq 240); do
    window=$(xdotool search --onlyvisible --name '^Tavrine 2 \|' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { kill "$program"; tail -40 "$work/help.log" >&2; fail "the installed program showed no window"; }
# This second start offers the New Artwork dialog, which Esc declines as a user would.
for _ in $(seq 60); do
    [ -s "$work/opened.txt" ] && break
    dialog=$(xdotool search --onlyvisible --name '^New Artwork$' 2>/dev/null | head -1 || true)
    if [ -n "$dialog" ]; then
        xdotool windowfocus --sync "$dialog" key Escape 2>/dev/null || true
    else
        xdotool windowfocus --sync "$window" key F1 2>/dev/null || true
    fi
    sleep 1
done
xdotool windowfocus --sync "$window" key ctrl+w 2>/dev/null || true
wait "$program" || true
[ -s "$work/opened.txt" ] || { tail -40 "$work/help.log" >&2; fail "F1 asked the desktop to open nothing"; }
opened=$(head -1 "$work/opened.txt")
[ "$opened" = "file://$manual" ] || fail "F1 opened $opened, not the installed manual $manual"

echo "check_install: installed layout, desktop entry, file type, icons and metainfo are valid; the installed program started and F1 opened its manual"
