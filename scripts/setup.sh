#!/usr/bin/env bash
# Installs what building, playing and testing Outpost needs on Debian 12, if missing.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
#   scripts/setup.sh            the native tool chains (GCC with libstdc++, clang with libc++)
#   scripts/setup.sh --arm64    also the arm64 cross build: the cross compiler, qemu-user and an
#                               arm64 sysroot of the libraries (see ARM64_PACKAGES below)
set -euo pipefail

arm64=0
for arg in "$@"; do
  case $arg in
    --arm64) arm64=1 ;;
    *) echo "setup.sh: unknown option $arg (only --arm64)" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  cmake ninja-build g++ pkg-config git ccache
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev libgles-dev libegl-mesa0
  libbullet-dev librecast-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev libglm-dev libfmt-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  clang-14 libclang-rt-14-dev libc++-14-dev libc++abi-14-dev
  python3-matplotlib   # the balance report's plots (scripts/balance.sh)
  xvfb xdotool
)
# The arm64 build's own tools. crossbuild-essential-arm64 is not used: it pulls dpkg-cross,
# whose perl would upgrade the machine's perl.
ARM64_TOOLS=(g++-aarch64-linux-gnu qemu-user-static)
# The arm64 libraries, with everything they depend on, unpacked into a sysroot folder rather
# than installed beside the native ones: a multiarch install must match the native packages'
# versions exactly and would upgrade libc6, libssl3 and others of a machine whose packages lag
# the archive, under the feet of native builds running at the same time.
ARM64_PACKAGES=(
  libc6-dev libstdc++-12-dev libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libegl-dev
  libegl-mesa0 libgles-dev libbullet-dev librecast-dev libsqlite3-dev libfmt-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
ARM64_COMMON=(nlohmann-json3-dev libglm-dev fonts-dejavu-core)
ARM64_SYSROOT=${OUTPOST_ARM64_SYSROOT:-/opt/outpost-arm64-sysroot}
[ $arm64 -eq 1 ] && PACKAGES+=("${ARM64_TOOLS[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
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
fi

[ $arm64 -eq 1 ] || exit 0

# --- the arm64 sysroot ----------------------------------------------------------------------
wanted="$(printf '%s:arm64\n' "${ARM64_PACKAGES[@]}"; printf '%s\n' "${ARM64_COMMON[@]}")"
# The sysroot is made again when the list or this script changes.
stamp=$ARM64_SYSROOT/.outpost-packages
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted
$(sha256sum <"$0")" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ] && ! { mkdir -p "$ARM64_SYSROOT" && [ -w "$ARM64_SYSROOT" ]; }; then
  echo "setup.sh --arm64: cannot write $ARM64_SYSROOT; run as root or set OUTPOST_ARM64_SYSROOT" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  [ "$(id -u)" -eq 0 ] || { echo "setup.sh --arm64: run as root once: dpkg --add-architecture arm64 && apt-get update" >&2; exit 1; }
  dpkg --add-architecture arm64
  apt-get update -qq
fi
echo "Unpacking the arm64 libraries into $ARM64_SYSROOT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The resolver, told that nothing is installed, names the whole closure with its versions.
: >"$work/status"
mapfile -t request <<<"$wanted"
apt-get -s -o Dir::State::status="$work/status" install --no-install-recommends "${request[@]}" \
  >"$work/plan" 2>&1 || { cat "$work/plan" >&2; exit 1; }
# "Inst NAME (VERSION SUITE [ARCH]) [...]": the arm64 and architecture-independent packages; the
# amd64 ones are build tools of the closure, which the native side already has.
sed -nE 's/^Inst ([^ :]+)(:arm64)? \(([^ ]+) .*\[(arm64|all)\]\)( \[.*\])?$/\1:\4=\3/p' "$work/plan" \
  | sed 's/:all=/=/' >"$work/list"
[ -s "$work/list" ] || { echo "setup.sh --arm64: the resolver named no package" >&2; cat "$work/plan" >&2; exit 1; }
mkdir -p "$work/debs" && chmod 755 "$work"
chown _apt "$work/debs" 2>/dev/null || true   # apt-get download runs as _apt where it can
(cd "$work/debs" && xargs -a "$work/list" apt-get download -qq)
rm -rf "$ARM64_SYSROOT.new"
mkdir -p "$ARM64_SYSROOT.new"
for deb in "$work"/debs/*.deb; do
  dpkg-deb -x "$deb" "$ARM64_SYSROOT.new"
done
# Absolute symbolic links inside the packages point into the sysroot, not at the machine.
find "$ARM64_SYSROOT.new" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  ln -sfn "$ARM64_SYSROOT$(readlink "$link")" "$link"
done
printf '%s\n%s\n' "$wanted" "$(sha256sum <"$0")" >"$ARM64_SYSROOT.new/.outpost-packages"
rm -rf "$ARM64_SYSROOT"
mv "$ARM64_SYSROOT.new" "$ARM64_SYSROOT"
echo "arm64 sysroot ready: $(wc -l <"$work/list") packages"
