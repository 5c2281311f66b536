#!/usr/bin/env bash
# Sets everything up, builds, and runs Orbin on its built-in demo: the demo site is served on the
# loopback address, its home, profile and friends pages and a library search are scraped into a
# graph, and the graph is drawn (with the members' pictures fetched from the demo server) to a
# PNG. With a display, the Orbin window then opens on that graph.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

orbin="$root/build/bin/orbin"
site="$root/data/demo-site"
out="$root/build/demo"
mkdir -p "$out"
port=${ORBIN_DEMO_PORT:-8765}
base="http://127.0.0.1:$port"
export ORBIN_SOCIAL_ROOT="$base/" ORBIN_LIBRARY_ROOT="$base/thdl"

"$orbin" serve-demo --port "$port" >"$out/serve-demo.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q "serving" "$out/serve-demo.log" 2>/dev/null && break
  sleep 0.1
done

echo "== scraping the demo site ($base): home, profile and friends pages, a library search"
pages=(--url "$base/home.php" "$site/home.php"
       --url "$base/profile.php?id=1001" "$site/profile/1001.html")
for id in 1001 1002 1003 1004 1005 1006; do
  pages+=(--url "$base/friends/?id=$id" "$site/friends/$id.html")
done
pages+=(--url "$base/thdl/search/lin-shuangwen.html" "$site/thdl/search/lin-shuangwen.html")
"$orbin" scrape "${pages[@]}" -o "$out/demo-graph.txt"
"$orbin" info "$out/demo-graph.txt"

echo "== drawing it headless (pictures from the demo server)"
"$orbin" render "$out/demo-graph.txt" -o "$out/demo-graph.png" --size 1000x700
echo "The graph is in $out/demo-graph.txt and its picture in $out/demo-graph.png"

if [ -n "${DISPLAY:-}" ]; then
  echo "== opening the Orbin window on it (close the window to finish)"
  "$orbin" "$out/demo-graph.txt"
fi
