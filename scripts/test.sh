#!/usr/bin/env bash
# Builds the project (Release, with tests) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
