#!/bin/sh
# Bakes the navigation mesh of the game's scene into assets/navmesh/, so that a fresh install
# reads it instead of building it at its first start (docs/physics.md, "Navigation mesh and
# its cache"). Run it after changing what the mesh is cut from (the ground and the obstacles of
# assets/scenes/main.json, the scene's "navigation" settings, the mesh builder);
# NavMeshShipped.TheGamesSceneReadsItsMeshFromTheAssets fails until it is run.
#
#     scripts/bake-navmesh.sh [path/to/outpost]      (default: build/release/outpost, then debug)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
    for preset in release debug; do
        if [ -x "$root/build/$preset/outpost" ]; then bin=$root/build/$preset/outpost; break; fi
    done
fi
[ -n "$bin" ] && [ -x "$bin" ] || { echo "bake-navmesh: build the game first (cmake --build --preset release)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# One headless frame with an empty user data folder: the mesh is read from the assets when the
# shipped one still fits, else built and written to the cache of that folder.
XDG_DATA_HOME=$tmp "$bin" --headless --frames 1 --prefs "$tmp/prefs.sqlite" >"$tmp/log" 2>&1 || {
    cat "$tmp/log" >&2
    echo "bake-navmesh: the game did not run" >&2
    exit 1
}
set -- "$tmp"/outpost/navmesh/navmesh-*.bin
if [ ! -f "$1" ]; then
    echo "bake-navmesh: the shipped mesh is up to date: $(ls "$root/assets/navmesh")"
    exit 0
fi
mkdir -p "$root/assets/navmesh"
rm -f "$root"/assets/navmesh/navmesh-*.bin
cp "$1" "$root/assets/navmesh/"
chmod 644 "$root/assets/navmesh/$(basename "$1")"
echo "bake-navmesh: assets/navmesh/$(basename "$1") ($(wc -c <"$1") bytes)"
