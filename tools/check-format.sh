#!/usr/bin/env bash
# Checks that every C and C++ file git knows of is formatted as .clang-format
# says, and names the files that are not (clang-format -i FILE mends one).
#
#   tools/check-format.sh [FILE...]      (no file: every tracked source)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

formatter=clang-format-14
command -v "$formatter" >/dev/null 2>&1 || formatter=clang-format
if (($# > 0)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
fi
# One run over every file; each line it reports starts with the file's name.
report=$("$formatter" --dry-run -Werror "${files[@]}" 2>&1) && exit_code=0 || exit_code=$?
if ((exit_code != 0)); then
  echo "Not formatted as .clang-format says (mend with: $formatter -i FILE):" >&2
  grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2 ||
    printf '%s\n' "$report" >&2
  exit 1
fi
echo "All ${#files[@]} C and C++ files are formatted."
