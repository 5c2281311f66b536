#!/usr/bin/env bash
# Sets everything up, builds, and runs Orbin on its built-in demo: the bundled circle of friends
# is loaded, merged, laid out and saved headless (the window comes in a later version).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

orbin="$root/build/bin/orbin"
sample="$root/data/samples/circle.txt"
out="$root/build/demo"
mkdir -p "$out"

echo "== orbin info $sample"
"$orbin" info "$sample"
echo "== orbin merge (the sample with itself: nothing is duplicated)"
"$orbin" merge "$sample" "$sample" -o "$out/circle-merged.txt"
echo "== orbin settle (500 frames of the spring layout)"
"$orbin" settle "$out/circle-merged.txt" --frames 500 -o "$out/circle-settled.txt"
echo "The settled graph is in $out/circle-settled.txt"
