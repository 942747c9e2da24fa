#!/usr/bin/env bash
# Proves the portable zip that scripts/windows.sh leaves in build-windows/ (or the folder given):
# at most 10 MB, at most 25 MB unpacked; no debug information in any executable or DLL; each of them
# with ASLR of high entropy and DEP (DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT); the executable with
# its manifest as RT_MANIFEST 1 and built with the stack protector; the faces the window is drawn
# in, with their licence.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-windows}
max_zip=10000000
max_unpacked=25000000

zips=("$folder"/Quorvel_Tool1-*-win64.zip)
[ -f "${zips[0]}" ] || { echo "check-windows-package.sh: no zip in $folder; scripts/windows.sh makes it" >&2; exit 1; }
zip=$(realpath "${zips[0]}")
failed=0
fail() { echo "check-windows-package.sh: $*" >&2; failed=1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
(cd "$tree" && cmake -E tar xf "$zip")
zip_bytes=$(stat -c %s "$zip")
unpacked_bytes=$(find "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
echo "check-windows-package.sh: $zip: $zip_bytes bytes, $unpacked_bytes unpacked"
[ "$zip_bytes" -le "$max_zip" ] || fail "the zip is larger than $max_zip bytes"
[ "$unpacked_bytes" -le "$max_unpacked" ] || fail "the unpacked folder is larger than $max_unpacked bytes"

exe=$(find "$tree" -name Quorvel_Tool1.exe)
[ -n "$exe" ] || { fail "no Quorvel_Tool1.exe in the zip"; exit 1; }
while IFS= read -r -d '' binary; do
  name=${binary#"$tree"/}
  if x86_64-w64-mingw32-objdump -h "$binary" | grep -q ' \.debug_'; then fail "$name carries debug sections"; fi
  characteristics=$(x86_64-w64-mingw32-objdump -p "$binary")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$characteristics" || fail "$name lacks $flag"
  done
done < <(find "$tree" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)

# The manifest, as Windows finds it: resource type 24 (RT_MANIFEST), ID 1.
resources=$(x86_64-w64-mingw32-windres -i "$exe" -J coff -O rc)
grep -q '^1 24 /\* RT_MANIFEST \*/' <<<"$resources" || fail "the executable has no manifest as RT_MANIFEST 1"
manifest=$(sed -n '/^1 24 /,/^END/p' <<<"$resources")
for part in 'level=""asInvoker""' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2</dpiAwareness>' \
            '>true/pm</dpiAware>' '<assemblyIdentity type=""win32"" name=""Quorvel.Quorvel_Tool1"" version=""'; do
  grep -qF "$part" <<<"$manifest" || fail "the manifest lacks $part"
done
# The stack protector's checks come from libssp.
imports=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q '__stack_chk_fail' <<<"$imports" || fail "the executable is not built with the stack protector"

folder_of_exe=$(dirname "$exe")
for file in fonts/LiberationSans-Regular.ttf fonts/LiberationSans-Bold.ttf fonts/LiberationMono-Bold.ttf \
            licenses/Liberation-Fonts.txt libssp-0.dll; do
  [ -f "$folder_of_exe/$file" ] || fail "$file is missing"
done
grep -q 'SIL Open Font License' "$folder_of_exe/licenses/Liberation-Fonts.txt" 2>/dev/null ||
  fail "the faces' licence is not the SIL OFL"

[ "$failed" -eq 0 ] || exit 1
echo "check-windows-package.sh: sizes, debug sections, DLL characteristics, manifest and faces as they must be"
