#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: unit tests, the launcher page in
# Chromium, the real program under Xvfb, the Debian package; then the whole program again, built
# with AddressSanitizer and UndefinedBehaviorSanitizer: unit tests, fuzzing and the real program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
npm ci --prefix tests/launcher --no-audit --no-fund

jobs="$(nproc)"
# Each end-to-end test has its own X server, test server and profile, so they run side by side;
# not more at once than leaves every web engine room to keep its timing.
test_jobs=$((jobs < 4 ? jobs : 4))
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOMA_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$test_jobs" -LE fuzz

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVANTOMA_SANITIZE=ON -DVANTOMA_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$test_jobs" -L "unit|fuzz|e2e"
