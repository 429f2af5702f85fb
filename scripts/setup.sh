#!/usr/bin/env bash
# Installs what building, playing and testing Outpost needs on Debian 12, if missing.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev libgles-dev libegl-mesa0
  libbullet-dev librecast-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev libglm-dev libfmt-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Outpost needs these Debian packages; install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
