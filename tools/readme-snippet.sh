#!/usr/bin/env bash
# Prints the README's snippet marked "<!-- package-test: NAME -->": the
# lines of the fenced block after the marker; nothing when there is none.
# The package tests and the arm64 check run the README's commands through
# it, so that what they run is what an admin reads.
#
#   tools/readme-snippet.sh NAME [README]     (default: the tree's README.md)
set -euo pipefail
(($# == 1 || $# == 2)) || { echo "usage: $0 NAME [README]" >&2; exit 2; }
readme=${2:-$(dirname "${BASH_SOURCE[0]}")/../README.md}
awk -v marker="<!-- package-test: $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$readme"
