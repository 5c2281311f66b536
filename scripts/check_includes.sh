#!/usr/bin/env bash
# Checks the layering on every #include of the program's own code (engine/, graph/, web/, app/,
# tools/; tests and benches may reach into whatever they test). Exits non-zero and prints each
# include that breaks a rule.
#
# The rules, lowest layer first; a layer includes its own headers and those of the layers named:
#
#   platform/          the thin Linux layer: the only code that includes the headers of GTK, GDK,
#                      GLib, X11, EGL/GLX, libcurl, iconv, FreeType, fontconfig, WebKitGTK, cairo
#                      or pango. Any of its headers that includes one (directly or through other
#                      platform headers) is private to it.
#   engine/core        platform
#   engine/image       engine/core, platform
#   engine/render      engine/image, engine/core, platform (not engine/render/gl)
#   engine/render/gl   engine/render, engine/image, engine/core, platform, and <epoxy/gl.h>: the GL
#                      device is the one place above platform that makes GL calls
#   engine/ui          engine/render, engine/image, engine/core, platform
#   engine/mesh        engine/render, engine/image, engine/core, platform
#   engine/particles   engine/ui (the window seam), engine/render, engine/image, engine/core,
#                      platform
#   graph/             the engine except engine/render/gl, platform
#   web/               graph, the engine except engine/render/gl, platform
#   app/               web, graph, the whole engine, platform (the host view makes the GL device)
#   tools/             web, graph, the engine except engine/render/gl, platform
#
# So the engine includes nothing from graph/, web/, app/ or tools/, and no code above platform
# includes a system library's header. Nothing of the program includes from tests/ or bench/.
#
# Usage: scripts/check_includes.sh [ROOT]   (ROOT: the source tree, by default this one)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Headers of the system libraries that only platform/ may include: by their folder, or by name.
system_folder='^(gtk|gdk|gdk-pixbuf|gdkx11|glib|gio|gobject|gmodule|X11|EGL|GL|GLES|GLES2|GLES3|KHR|epoxy|curl|freetype|freetype2|fontconfig|webkit2|webkitgtk-[^/]*|JavaScriptCore|jsc|libsoup|cairo|pango|harfbuzz)/'
system_name='^(glib|glib-object|glib-unix|gio|gmodule|iconv|ft2build|cairo|cairo-[a-z0-9-]+|pango|fontconfig|gtk|gdk)\.h$'

is_system_header() {
  [[ $1 =~ $system_folder || $1 =~ $system_name ]]
}

# Sets `layer` to the layer a file of ours belongs to, or to nothing for code outside the layers.
set_layer_of() {
  case $1 in
  engine/render/gl/*) layer=engine/render/gl ;;
  engine/*/*)
    local rest=${1#engine/}
    layer=engine/${rest%%/*}
    ;;
  platform/* | graph/* | web/* | app/* | tools/* | tests/* | bench/*) layer=${1%%/*} ;;
  *) layer= ;;
  esac
}

# The layers each layer may include besides its own.
allowed_layers() {
  local engine_below_gl="engine/particles engine/mesh engine/ui engine/render engine/image engine/core"
  case $1 in
  engine/core) echo platform ;;
  engine/image) echo engine/core platform ;;
  engine/render) echo engine/image engine/core platform ;;
  engine/render/gl) echo engine/render engine/image engine/core platform ;;
  engine/ui) echo engine/render engine/image engine/core platform ;;
  engine/mesh) echo engine/render engine/image engine/core platform ;;
  engine/particles) echo engine/ui engine/render engine/image engine/core platform ;;
  graph) echo "$engine_below_gl platform" ;;
  web) echo "graph $engine_below_gl platform" ;;
  app) echo "web graph engine/render/gl $engine_below_gl platform" ;;
  tools) echo "web graph $engine_below_gl platform" ;;
  *) return 1 ;;
  esac
}

# Every include of a file: "NAME" for both <NAME> and "NAME".
includes_of() {
  sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*@\1@p' "$1"
}

# Platform headers that are private: they include a system header, directly or through another
# platform header. Found by repeating until nothing more is added.
declare -A private_header=()
mapfile -t platform_headers < <(find platform -name '*.h' 2>/dev/null | sort)
changed=1
while [ $changed -eq 1 ]; do
  changed=0
  for header in "${platform_headers[@]}"; do
    [ -n "${private_header[$header]:-}" ] && continue
    while IFS= read -r name; do
      if is_system_header "$name" || [ -n "${private_header[$name]:-}" ]; then
        private_header[$header]=1
        changed=1
        break
      fi
    done < <(includes_of "$header")
  done
done

failures=0
fail() {
  echo "check_includes: $1: $2" >&2
  failures=$((failures + 1))
}

mapfile -t files < <(find engine graph web app tools -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' -o -name '*.c' -o -name '*.cpp' \) \
  2>/dev/null | sort)
for file in "${files[@]}"; do
  set_layer_of "$file"
  own=$layer
  if ! allowed=$(allowed_layers "$own"); then
    fail "$file" "no layering rule for ${own:-its folder} (add one to scripts/check_includes.sh)"
    continue
  fi
  while IFS= read -r name; do
    if is_system_header "$name"; then
      [ "$own" = engine/render/gl ] && [ "$name" = epoxy/gl.h ] && continue
      fail "$file" "includes <$name>, a system library's header: go through platform/"
      continue
    fi
    set_layer_of "$name"
    [ -z "$layer" ] && continue # a standard header, or another system header
    if [ -n "${private_header[$name]:-}" ]; then
      fail "$file" "includes \"$name\", which includes a system library's header"
      continue
    fi
    [ "$layer" = "$own" ] && continue
    if [[ " $allowed " != *" $layer "* ]]; then
      fail "$file" "includes \"$name\": $own/ may not include from $layer/"
    fi
  done < <(includes_of "$file")
done

if [ $failures -gt 0 ]; then
  echo "check_includes: $failures include(s) break the layering" >&2
  exit 1
fi
echo "check_includes: ${#files[@]} files keep the layering"
