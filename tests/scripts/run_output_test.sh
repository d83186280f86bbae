#!/usr/bin/env bash
# scripts/run scan writes the scanner's output alone to standard output: what installing and
# building print goes to standard error. Run on a copy of the script whose installer, cmake and
# scanner are stand-ins that print as the real ones do.
# Usage: run_output_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/bin" "$root/build/release/scan"
cp "$source_dir/scripts/run" "$root/scripts/run"
printf '#!/bin/sh\necho "Installing: g++"\n' > "$root/scripts/install-deps"
printf '#!/bin/sh\necho "[1/2] Building CXX object"\necho "ninja: no work to do."\n' > "$root/bin/cmake"
printf '#!/bin/sh\necho "[{\\"args\\": \\"$*\\"}]"\n' > "$root/build/release/scan/zebrin-scan"
chmod +x "$root/scripts/install-deps" "$root/bin/cmake" "$root/build/release/scan/zebrin-scan"

out=$(PATH="$root/bin:$PATH" "$root/scripts/run" scan --json some.xex 2>"$root/err")
expected='[{"args": "--json some.xex"}]'
if [ "$out" != "$expected" ]; then
    echo "FAIL: standard output was: $out"
    exit 1
fi
grep -q "Building CXX object" "$root/err" || { echo "FAIL: the build's lines are not on standard error"; exit 1; }
grep -q "Installing" "$root/err" || { echo "FAIL: the installer's lines are not on standard error"; exit 1; }
echo "standard output holds the scanner's alone"
