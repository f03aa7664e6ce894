#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), fuzzing, the launcher page in Chromium,
# the real program under Xvfb, and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
npm ci --prefix tests/launcher --no-audit --no-fund

jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOMA_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -LE fuzz

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVANTOMA_SANITIZE=ON -DVANTOMA_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -L "unit|fuzz"
