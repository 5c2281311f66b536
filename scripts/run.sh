#!/usr/bin/env bash
# Sets everything up, builds, and runs Orbin on its built-in demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/build/bin/orbin" --help
