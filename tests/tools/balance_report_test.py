"""The balance report (scripts/balance.sh) on records whose table is known, and on a short run.

  balance_report_test.py                      the fixtures: two autopilot runs, two players' files
  balance_report_test.py --game PATH [--emulator CMD]
                                              also a run of 2 seeds × 2 levels of that game

The fixtures in tests/tools/balance/ are a few lines each; their expected tables were worked out
by hand from those lines (docs/balance.md says how each figure is counted).
"""

import argparse
import contextlib
import csv
import io
import shutil
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
FIXTURES = REPO / "tests" / "tools" / "balance"
SCRIPT = REPO / "scripts" / "balance.sh"
PLOTS = ["time_to_win.png", "money_army.png", "losses.png", "ads.png", "enemy.png"]
GAME = {"path": None, "emulator": ""}


sys.dont_write_bytecode = True  # no __pycache__ left in scripts/
sys.path.insert(0, str(REPO / "scripts"))
import balance as report  # noqa: E402  (the script's own module: one start of matplotlib for all the reports)


class Done:
    def __init__(self, code, stdout, stderr):
        self.returncode, self.stdout, self.stderr = code, stdout, stderr


def balance(*args):
    """The report made in this process, as balance.sh makes it; what it said on stdout and stderr."""
    out, err = io.StringIO(), io.StringIO()
    code = 0
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            code = report.main([str(a) for a in args]) or 0
        except SystemExit as e:
            code = e.code
    done = Done(code, out.getvalue(), err.getvalue())
    if done.returncode != 0:
        raise AssertionError(f"balance.sh {' '.join(map(str, args))} exited {done.returncode}:\n"
                             f"{done.stdout}\n{done.stderr}")
    return done


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


class ReportOfKnownRecords(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="balance-test-")
        self.out = Path(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def assert_table(self, out, expected):
        self.assertEqual((out / "levels.csv").read_text(), (FIXTURES / expected).read_text())

    def assert_page(self, out):
        for name in ["index.md", "index.html", "levels.csv", "runs.csv", "report.json"] + PLOTS:
            self.assertTrue((out / name).is_file(), name)
        for name in PLOTS:
            self.assertEqual((out / name).read_bytes()[:8], b"\x89PNG\r\n\x1a\n", name)
            self.assertIn(f"({name})", (out / "index.md").read_text())

    def test_autopilot_runs_give_the_expected_table(self):
        # Seed 1 wins both levels, revived once on level 2 after a loss; seed 2 wins level 1 and
        # stops on level 2 after a restart and a revive.
        out = self.out / "runs"
        balance("--runs", FIXTURES / "runs", "--out", out)
        self.assert_table(out, "runs.expected.csv")
        self.assert_page(out)
        page = (out / "index.md").read_text()
        self.assertIn("| 2 | 2/2 | 1 | 150 | 150–150 (150–150) | 1.5 | 1.5 | 1 | 0.5 | 50 | 120 | 7 | 880 |", page)
        self.assertIn("seed-2 stopped: level 2 not won within 2400 s of play", page)
        per_run = rows(out / "runs.csv")
        self.assertEqual([(r["run"], r["level"], r["won"], r["attempts"]) for r in per_run],
                         [("seed-1", "1", "1", "1"), ("seed-1", "2", "1", "1"),
                          ("seed-2", "1", "1", "1"), ("seed-2", "2", "0", "2")])
        # An advertisement watched after the win is counted on the level that asked for it.
        self.assertEqual(per_run[1]["ads_watched"], "2")

    def test_players_analytics_give_the_expected_table(self):
        # Ana wins level 1, restarts level 2, is revived on it and wins it, after a pause of
        # ten minutes that is no play; Ben wins level 1 and stops on level 2.
        out = self.out / "players"
        balance("--from", FIXTURES / "players" / "ana" / "analytics.jsonl",
                FIXTURES / "players" / "ben" / "analytics.jsonl", "--out", out)
        self.assert_table(out, "players.expected.csv")
        self.assert_page(out)
        self.assertEqual([r["run"] for r in rows(out / "runs.csv")], ["ana"] * 3 + ["ben"] * 3)

    def test_a_torn_line_is_skipped_and_said(self):
        players = self.out / "torn"
        players.mkdir()
        text = (FIXTURES / "players" / "ben" / "analytics.jsonl").read_text()
        (players / "analytics.jsonl").write_text(text[:len(text) // 2] + "\n" + text)
        done = balance("--from", players / "analytics.jsonl", "--out", self.out / "torn-report")
        self.assertIn("1 lines that are not JSON records were skipped", done.stderr)
        self.assertEqual(rows(self.out / "torn-report" / "levels.csv")[0]["won"], "1")

    def test_two_reports_on_the_same_axes(self):
        balance("--runs", FIXTURES / "runs", "--out", self.out / "a", "--label", "autopilot")
        balance("--from", FIXTURES / "players" / "ana" / "analytics.jsonl",
                FIXTURES / "players" / "ben" / "analytics.jsonl", "--out", self.out / "b", "--label", "players")
        out = self.out / "both"
        balance("--compare", self.out / "a", self.out / "b", "--out", out)
        page = (out / "index.md").read_text()
        self.assertIn("| 1 | 2/2 → 2/2 | 350 → 225 (-36 %) |", page)
        self.assertIn("| 2 | 1/2 → 1/2 | 150 → 348 (+132 %) | 1.5 → 1 (-33 %) | 120 → – |", page)
        for name in PLOTS + ["index.html", "compare.json"]:
            self.assertTrue((out / name).is_file(), name)
        # Two autopilot reports also compare a run's whole play: seed 1's 450 s against the two.
        one = self.out / "one"
        shutil.copytree(FIXTURES / "runs", one / "runs", ignore=shutil.ignore_patterns("seed-2"))
        balance("--runs", one / "runs", "--out", one)
        balance("--compare", one, self.out / "a", "--out", self.out / "autopilots")
        self.assertIn("(median over the runs): 450 → 425 (-6 %) s; levels won: 2 → 1.5 (-25 %).",
                      (self.out / "autopilots" / "index.md").read_text())

    def test_a_changed_scene_value(self):
        scene = self.out / "scene.json"
        scene.write_text("""// a scene
{ "objects": [ { "name": "Base", "children": [
    { "name": "Barracks", "template": "t.json", /* over a template */
      "components": [ { "type": "Box", "size": 1 } ] } ] },
  { "name": "Link", "url": "http://example.invalid/a//b" } ] }""")
        changed = self.out / "changed.json"
        report.set_scene_values(scene, ["Base/Barracks:BarracksController.maximumCapacityUnitsPlayer=12",
                                        "Base/Barracks:Box.size=2", "Link:Text.text=a // b"], changed)
        objects = json.loads(changed.read_text())["objects"]
        self.assertEqual(objects[0]["children"][0]["components"],
                         [{"type": "Box", "size": 2}, {"type": "BarracksController", "maximumCapacityUnitsPlayer": 12}])
        self.assertEqual(objects[1]["url"], "http://example.invalid/a//b")  # a string is no comment
        self.assertEqual(objects[1]["components"], [{"type": "Text", "text": "a // b"}])
        for change, message in [("Base/Mine:Box.size=1", "has no object 'Base/Mine'"),
                                ("Base/Barracks.size=1", "the form is")]:
            said = io.StringIO()
            with self.assertRaises(SystemExit), contextlib.redirect_stderr(said):
                report.set_scene_values(scene, [change], changed)
            self.assertIn(message, said.getvalue())

    def test_refusals(self):
        # Through the script itself, as a designer calls it.
        for args, message in [(["--seeds", "0"], "0 is not 1 or more"),
                              (["--runs", self.out], "no runs"),
                              (["--from", self.out / "none.jsonl"], "no such analytics file"),
                              (["--compare", self.out, self.out], "no report.json")]:
            done = subprocess.run([str(SCRIPT), *map(str, args)], capture_output=True, text=True)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(message, done.stderr)


class ShortRun(unittest.TestCase):
    def test_two_seeds_two_levels_make_every_file(self):
        if not GAME["path"]:
            self.skipTest("no --game given")
        with tempfile.TemporaryDirectory(prefix="balance-run-") as tmp:
            out = Path(tmp) / "report"
            args = ["--seeds", "2", "--levels", "2", "--jobs", "2", "--game", GAME["path"], "--out", out]
            if GAME["emulator"]:
                args += ["--emulator", GAME["emulator"]]
            done = subprocess.run([str(SCRIPT), *map(str, args)], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(done.stdout.count(" of 2 levels, "), 2, done.stdout)  # a progress line per run
            for name in ["index.md", "index.html", "levels.csv", "runs.csv", "report.json"] + PLOTS:
                self.assertTrue((out / name).is_file(), name)
                self.assertGreater((out / name).stat().st_size, 0, name)
            for seed in (1, 2):
                for name in ["stdout", "stderr", "run.json", "memory.jsonl", "prefs.sqlite",
                             "data/outpost/analytics.jsonl"]:
                    self.assertTrue((out / "runs" / f"seed-{seed}" / name).is_file(), f"seed {seed}: {name}")
            table = rows(out / "levels.csv")
            self.assertEqual([r["level"] for r in table], ["1", "2"])
            self.assertEqual({r["runs"] for r in table}, {"2"})
            self.assertEqual(table[0]["reached"], "2")
            # Level 1 stands seven enemy buildings of 100 health each (the game's own dump).
            self.assertEqual((table[0]["enemy_health"], table[0]["enemy_buildings"]), ("700", "7"))
            self.assertEqual(table[0]["money_start"], "0")
            report = json.loads((out / "report.json").read_text())
            self.assertEqual(len(report["runs"]), 2)
            # Each run won its levels or stopped short of them (4); anything else is a fault of the game.
            for run in report["runs"]:
                self.assertIn(run["exit_code"], (0, 4), (out / "runs" / run["run"] / "stderr").read_text()[-2000:])
            self.assertEqual(len(report["rows"]), 4)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--game")
    parser.add_argument("--emulator", default="")
    known, rest = parser.parse_known_args()
    GAME.update(path=known.game, emulator=known.emulator)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
