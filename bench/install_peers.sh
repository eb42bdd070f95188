#!/usr/bin/env bash
# Installs the benchmark framework and the peer libraries the benchmarks compare
# against, only those that are missing. Run by the benchmark build's configure
# step; building and testing the engine need none of them.
set -euo pipefail
packages=(libbenchmark-dev libglib2.0-dev libre2-dev libicu-dev libexpat1-dev libabsl-dev liblmdb-dev
          libsdsl-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
