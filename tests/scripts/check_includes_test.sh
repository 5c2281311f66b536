#!/usr/bin/env bash
# The layering check on small trees of our own: each case adds one file to a tree that keeps the
# layering and expects the check to pass, or to fail naming the file and the rule it breaks.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_includes.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A tree that keeps the layering: one file per layer, including what it may.
base_tree() {
  local tree=$1
  mkdir -p "$tree"/{platform,engine/core,engine/render/gl,graph,app}
  printf '#include <gtk/gtk.h>\n' >"$tree/platform/gtk_app.cpp"
  printf '#include <cstdint>\n' >"$tree/platform/native_window.h"
  printf '#include <X11/Xlib.h>\n' >"$tree/platform/x11_private.h"
  printf '#include "platform/native_window.h"\n#include <sys/stat.h>\n' >"$tree/engine/core/kr_file.cpp"
  printf '#include <epoxy/gl.h>\n#include "engine/core/kr_file.h"\n' >"$tree/engine/render/gl/kr_gldevice.cpp"
  printf '#include "engine/core/kr_file.h"\n' >"$tree/graph/orbin_mgr.cpp"
  printf '#include "engine/render/gl/kr_gldevice.h"\n#include "graph/orbin_mgr.h"\n' >"$tree/app/main.cpp"
}

# file | its text | "ok" or a piece of the expected complaint
cases=(
  'engine/core/ok.cpp|#include "engine/core/kr_str.h"|ok'
  'graph/gtk.cpp|#include <gtk/gtk.h>|includes <gtk/gtk.h>'
  'app/glib.cpp|#include <glib.h>|includes <glib.h>'
  'web/curl.cpp|#include <curl/curl.h>|includes <curl/curl.h>'
  'engine/ui/x11.cpp|#include <X11/Xlib.h>|includes <X11/Xlib.h>'
  'engine/render/egl.cpp|#include <EGL/egl.h>|includes <EGL/egl.h>'
  'engine/render/gl/glx.cpp|#include <GL/glx.h>|includes <GL/glx.h>'
  'engine/render/gl/epoxy_egl.cpp|#include <epoxy/egl.h>|includes <epoxy/egl.h>'
  'graph/epoxy.cpp|#include <epoxy/gl.h>|includes <epoxy/gl.h>'
  'engine/image/iconv.cpp|#include <iconv.h>|includes <iconv.h>'
  'engine/render/ft.cpp|#include <ft2build.h>|includes <ft2build.h>'
  'engine/render/fc.cpp|#include <fontconfig/fontconfig.h>|includes <fontconfig/fontconfig.h>'
  'web/webkit.cpp|#include <webkit2/webkit2.h>|includes <webkit2/webkit2.h>'
  'app/cairo.cpp|#include <cairo.h>|includes <cairo.h>'
  'app/pango.cpp|#include <pango/pango.h>|includes <pango/pango.h>'
  'app/private.cpp|#include "platform/x11_private.h"|which includes a system library'
  'engine/core/graph.cpp|#include "graph/orbin_mgr.h"|engine/core/ may not include from graph/'
  'engine/ui/web.cpp|#include "web/scrape.h"|engine/ui/ may not include from web/'
  'engine/core/app.cpp|#include "app/kr3d_view.h"|engine/core/ may not include from app/'
  'engine/core/image.cpp|#include "engine/image/kr_image.h"|engine/core/ may not include from engine/image/'
  'engine/render/gl.cpp|#include "engine/render/gl/kr_gldevice.h"|may not include from engine/render/gl/'
  'graph/web.cpp|#include "web/scrape.h"|graph/ may not include from web/'
  'web/app.cpp|#include   "app/main.h"|web/ may not include from app/'
  'app/test.cpp|#include "tests/support/temp_dir.h"|app/ may not include from tests/'
  'engine/nowhere/p.cpp|#include <cstdint>|no layering rule for engine/nowhere'
)

passed=0
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file text expect <<<"$c"
  tree="$scratch/tree$((passed + failed))"
  base_tree "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  output=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [ "$expect" = ok ]; then
    [ $status -eq 0 ] && ok=1 || ok=0
  else
    [ $status -ne 0 ] && [[ $output == *"$file: "*"$expect"* ]] && ok=1 || ok=0
  fi
  if [ $ok -eq 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $file ($text): exit $status, expected ${expect}; said:"
    echo "$output"
  fi
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
