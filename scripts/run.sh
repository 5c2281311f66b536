#!/usr/bin/env bash
# Sets everything up, builds, and runs Orbin on its built-in demo site, served on the loopback
# address. With a display, the Orbin window opens with its browser on the demo site's home page:
# the browser follows home -> profile -> friends by itself and the graph grows beside it; click
# through friends' pages, or right-click a friend in the graph, to grow it further. Without a
# display, the same pages are scraped headless into a graph that is drawn to a PNG.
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
if ! grep -q "serving" "$out/serve-demo.log"; then
  cat "$out/serve-demo.log" >&2
  echo "the demo site could not be served on port $port (ORBIN_DEMO_PORT to choose another)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
  echo "== opening Orbin on the demo site ($base/home.php)"
  echo "   The browser goes from the home page to the member's profile and friends by itself,"
  echo "   and the graph grows beside it. Click through friends' pages, or right-click a"
  echo "   friend in the graph, to add their friends. Ctrl+S saves the graph."
  echo "   Close the window to finish."
  "$orbin" --start-page "$base/home.php"
  exit 0
fi

echo "== no display: scraping the demo site ($base) headless"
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
echo "The graph is in $out/demo-graph.txt and its picture in $out/demo-graph.png."
echo "With a display (DISPLAY set), this command opens the Orbin window on the demo site instead."
