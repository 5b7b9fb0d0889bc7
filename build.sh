#!/usr/bin/env bash
# Installs what is missing, then configures and builds the program alone: build/release/vokt.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vokt
