#!/usr/bin/env bash
# Builds the probe fuzzer with clang, AddressSanitizer and UndefinedBehaviorSanitizer, then
# runs it: fuzz/build.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
out="$root/build/fuzz"
mkdir -p "$out" "$here/corpus-run"
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libclang-rt-14-dev; }
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fPIC \
  -I"$root/src" $(pkg-config --cflags Qt6Core Qt6Gui) \
  "$here/probe_fuzzer.cpp" "$root/src/imagecontrol/HeaderProbe.cpp" \
  $(pkg-config --libs Qt6Core Qt6Gui) -o "$out/probe_fuzzer"
"$out/probe_fuzzer" -max_total_time="${1:-60}" -max_len=65536 -timeout=5 "$here/corpus-run" "$here/corpus"
