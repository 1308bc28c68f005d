#!/usr/bin/env bash
# Serves the web version (build-web/site, made by web/build.sh) on 127.0.0.1 for a look:
#   web/serve.sh [PORT]      (default 8080), then open http://127.0.0.1:PORT/
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-web/site/lumo.wasm ] || { echo "No web build yet: run web/build.sh first" >&2; exit 1; }
exec python3 web/serve.py --port "${1:-8080}" build-web/site
