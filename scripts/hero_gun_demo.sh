#!/usr/bin/env bash
# The hero's gun in the authored level: an enemy soldier placed 3 m ahead of the hero and a
# little to its right. Writes the dump after 2.5 s (and one at 1 s) and, with --screenshot, the
# picture of docs/hero_gun.png. Usage: scripts/hero_gun_demo.sh [OUT_DIR] [--screenshot]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$(mktemp -d)}"
mkdir -p "$out"
bin=build/debug/outpost
[ -x "$bin" ] || { cmake --preset debug >/dev/null && cmake --build --preset debug --target outpost; }
# The level as authored, one object more: the intruder, placed after the privacy window.
sed 's|^\(    { "template": "templates/windows/privacy_window.json" },\)$|\1\n    { "template": "templates/units/enemy_soldier.json", "name": "Intruder", "position": [1.6, 0, 0], "rotation": [0, 180, 0] },|' \
  assets/scenes/main.json > "$out/hero_gun.json"
grep -q '"Intruder"' "$out/hero_gun.json" || { echo "hero_gun_demo: the privacy window line is not in main.json" >&2; exit 1; }
printf '{"t":0.1,"click":"PrivacyWindow/Window/Accept"}\n{"t":0.15,"click":"SkinsWindow/Window/Confirm"}\n{"t":1.0,"dump":"%s"}\n' \
  "$out/at1s.json" > "$out/script.jsonl"
rm -f "$out/prefs.sqlite"
"$bin" --headless --seconds 2.5 --scene "$out/hero_gun.json" --prefs "$out/prefs.sqlite" \
  --script "$out/script.jsonl" --dump "$out/end.json"
if [ "${2:-}" = "--screenshot" ]; then
  rm -f "$out/prefs.sqlite"
  "$bin" --offscreen --seconds 1.3 --scene "$out/hero_gun.json" --prefs "$out/prefs.sqlite" \
    --script "$out/script.jsonl" --screenshot "$out/hero_gun.png" --screenshot-at 1.25
fi
echo "dumps in $out"
