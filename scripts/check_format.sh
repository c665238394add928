#!/usr/bin/env bash
# Every C++ source and header as .clang-format lays it out.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: every source formatted"
