#!/usr/bin/env bash
# Checks that every repository path README.md and docs/*.md name exists, so that the docs cannot
# send a newcomer to a file that has moved. Checked are:
#   - relative paths (a word with a slash) in `code` and in fenced code blocks; a path under a build
#     folder (build/, build-windows/, ...) is a build output and is not checked, nor is an absolute
#     one (/dev/ttyUSB0, a system file); a class's files may be named by their stem
#     (ports/windows/DeviceChangeWatcher for its .h and .cpp);
#   - file names of the tree's own kinds (.h, .cpp, .sh, .cmake, .md, .ui, .in) in `code` without a
#     folder, which must exist somewhere in the tree;
#   - the targets of relative Markdown links, from the file that links;
#   - test programs named in `code` (tst_...), which must be a test file or a name CMake defines in
#     tests/, so that a renamed test cannot live on in the docs.
# Prints each missing one with its file and line, and fails if there is any.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

# The tree's files, without build folders and git's own.
tree=$(find . \( -path './build*' -o -path './.git' \) -prune -o -print | sed 's|^\./||')

# file:line:text for every code span and every line of a fenced block.
code_of() {
  awk '
    /^[[:space:]]*```/ { fenced = !fenced; next }
    fenced { print FILENAME ":" FNR ":" $0; next }
    {
      line = $0
      while (match(line, /`[^`]+`/)) {
        print FILENAME ":" FNR ":" substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$@"
}

exists_in_tree() {
  local path=${1%/}
  [ -e "$path" ] && return 0
  compgen -G "$path.*" >/dev/null && return 0
  return 1
}

docs=(README.md docs/*.md)
missing=0
while IFS= read -r entry; do
  where=${entry%%:*}; rest=${entry#*:}; where="$where:${rest%%:*}"; text=${rest#*:}
  # Words: split at blanks and at the shell's and CMake's separators.
  read -ra words <<<"$(printf '%s\n' "$text" | tr '=(),;"'"'"'<>|&' ' ')"
  for word in "${words[@]}"; do
    word=${word#./}
    case "$word" in
      /* | ~* | *'$'* | *://* | build/* | build-*/* | *'*'* ) continue ;;
      */*)
        [[ "$word" =~ ^[A-Za-z0-9_.][A-Za-z0-9_.+-]*(/[A-Za-z0-9_.+-]*)+$ ]] || continue
        exists_in_tree "$word" && continue
        ;;
      tst_*)
        [[ "$word" =~ ^tst_[A-Za-z0-9_]+$ ]] || continue
        grep -qx "tests/\(.*/\)\?$word\.\(cpp\|sh\)" <<<"$tree" && continue
        grep -rqw --include=CMakeLists.txt -e "$word" tests && continue
        ;;
      *.h | *.cpp | *.sh | *.cmake | *.md | *.ui | *.in)
        grep -qx "\(.*/\)\?${word//./\\.}" <<<"$tree" && continue
        ;;
      *) continue ;;
    esac
    echo "check-docs.sh: $where names $word, which is not in the tree" >&2
    missing=1
  done
done < <(code_of "${docs[@]}")

# Relative Markdown links, from the folder of the file that links.
for doc in "${docs[@]}"; do
  while IFS=: read -r line target; do
    target=${target%%#*}
    case "$target" in '' | *://* | mailto:*) continue ;; esac
    [ -e "$(dirname "$doc")/$target" ] && continue
    echo "check-docs.sh: $doc:$line links to $target, which is not in the tree" >&2
    missing=1
  done < <(grep -no '\](\([^)]*\))' "$doc" | sed 's/\](\(.*\))$/\1/')
done

exit "$missing"
