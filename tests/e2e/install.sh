#!/usr/bin/env bash
# Test of `cmake --install`: the programs land in bin/, the desktop entry in
# share/applications/ and the icon in the hicolor theme, where a desktop finds
# them, and the entry names what was installed.
#
#   bash tests/e2e/install.sh <build folder>
set -euo pipefail

BUILD=$(cd "${1:-build}" && pwd)
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "install FAILED: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for program in velmora velmora-tool; do
  [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is missing"
done
ENTRY="$PREFIX/share/applications/velmora.desktop"
ICON="$PREFIX/share/icons/hicolor/scalable/apps/velmora.svg"
[ -f "$ENTRY" ] || fail "share/applications/velmora.desktop is missing"
[ -f "$ICON" ] || fail "the icon is missing from the hicolor theme"
grep -q '<svg' "$ICON" || fail "the icon is not an SVG image"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$ENTRY" || fail "the desktop entry does not validate"
fi

# The entry's program and icon are the installed ones; the window class the
# application's windows carry (its name) is the entry's.
value() { sed -n "0,/^\[Desktop Action/s/^$1=//p" "$ENTRY"; }
[ "$(value Exec)" = velmora ] || fail "Exec is '$(value Exec)'"
[ "$(value Icon)" = velmora ] || fail "Icon is '$(value Icon)'"
[ "$(value StartupWMClass)" = velmora ] || fail "StartupWMClass is '$(value StartupWMClass)'"
[ -n "$(value Name)" ] && [ -n "$(value Comment)" ] && [ -n "$(value Categories)" ] ||
  fail "the entry lacks a name, comment or categories"
status=0
"$PREFIX/bin/velmora-tool" >/dev/null 2>&1 || status=$?
[ "$status" -lt 126 ] || fail "the installed velmora-tool does not run (status $status)"
echo "install: programs, desktop entry and icon in place"
