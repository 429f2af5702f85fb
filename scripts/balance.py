"""The balance report (run through scripts/balance.sh, which picks Debian's Python).

Four ways in, one page out (docs/balance.md says what each figure means):

  balance.sh [--seeds N] [--levels L] ...   the autopilot plays N seeds from fresh stores, in
                                            parallel, then the report of those runs
  balance.sh --runs DIR                     the report of runs made before (DIR holds seed-*/)
  balance.sh --from FILE...                 the report of real players' analytics files
  balance.sh --compare BEFORE AFTER         two reports on the same axes

Every number comes from what the game writes: the autopilot's level lines (stdout) and its stop
line (stderr), analytics.jsonl, the memory log, the store, and the game's own dump of a level
(`--seconds 0 --dump`) for what stands on the enemy's side. Nothing reads the game's code.
"""

import argparse
import concurrent.futures
import csv
import datetime
import html
import json
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

LEVEL_LINE = re.compile(r"^level (\d+): (won|lost) in ([0-9.]+) s, money (-?\d+), army (-?\d+)\s*$")
CAP_LINE = re.compile(r"autopilot: level (\d+) not won within ([0-9.]+) s of play")
ENDED_LINE = re.compile(r"autopilot: the run ended with (\d+) of (\d+) levels won")

# The per-level columns of a run, in the order of runs.csv.
RUN_FIELDS = ["run", "level", "reached", "won", "time_s", "losses", "revives", "restarts", "attempts",
              "deaths", "money_start", "money_win", "army_win", "ads_offered", "ads_watched", "ads_refused",
              "ads_clicked", "ads_unavailable", "peak_rss_mib"]

# The per-level columns of the report, in the order of levels.csv.
LEVEL_FIELDS = ["level", "runs", "reached", "won", "time_median_s", "time_q1_s", "time_q3_s", "time_min_s",
                "time_max_s", "losses", "revives", "restarts", "attempts", "deaths", "money_start", "money_win",
                "army_win", "enemy_health", "enemy_buildings", "ads_offered", "ads_watched", "ads_refused",
                "ads_clicked", "ads_unavailable", "peak_rss_mib"]

COUNT_FIELDS = ["losses", "revives", "restarts", "attempts", "deaths", "ads_offered", "ads_watched", "ads_refused",
                "ads_clicked", "ads_unavailable"]


def say(text):
    print(f"balance: {text}", flush=True)


def fail(text, code=2):
    print(f"balance.sh: {text}", file=sys.stderr)
    sys.exit(code)


# --- reading what the game wrote ---------------------------------------------------------------

def read_text(path):
    try:
        return Path(path).read_text(encoding="utf-8", errors="replace")
    except FileNotFoundError:
        return ""


def parse_level_lines(text):
    """The autopilot's level lines: [{level, result, seconds, money, army}] in order."""
    lines = []
    for line in text.splitlines():
        m = LEVEL_LINE.match(line)
        if m:
            lines.append({"level": int(m[1]), "result": m[2], "seconds": float(m[3]), "money": int(m[4]),
                          "army": int(m[5])})
    return lines


def parse_stop(text, exit_code):
    """Why a run stopped short, from its stderr and exit code; None when it won what it was asked."""
    m = CAP_LINE.search(text)
    if m:
        return {"level": int(m[1]), "why": f"level {m[1]} not won within {float(m[2]):.0f} s of play"}
    m = ENDED_LINE.search(text)
    if m:
        return {"level": None, "why": f"the run ended with {m[1]} of {m[2]} levels won"}
    if exit_code not in (0, None):
        last = [l for l in text.splitlines() if l.strip()]
        return {"level": None, "why": f"exit code {exit_code}" + (f": {last[-1][:160]}" if last else "")}
    return None


def read_jsonl(path):
    """JSON lines of a file; a torn or foreign line is skipped (and counted)."""
    records, bad = [], 0
    for line in read_text(path).splitlines():
        if not line.strip():
            continue
        try:
            value = json.loads(line)
        except json.JSONDecodeError:
            bad += 1
            continue
        if isinstance(value, dict):
            records.append(value)
        else:
            bad += 1
    return records, bad


def parse_memory(path):
    """The memory log: the highest resident memory seen under each level's label, in MiB."""
    peak = {}
    records, _ = read_jsonl(path)
    for r in records:
        m = re.match(r"level (\d+)$", str(r.get("label", "")))
        if m and isinstance(r.get("rssKiB"), (int, float)):
            level = int(m[1])
            peak[level] = max(peak.get(level, 0.0), r["rssKiB"] / 1024.0)
    return peak


def read_store(path):
    """The integer keys of a store that the report reads, or {} when there is no store."""
    if not Path(path).is_file():
        return {}
    try:
        # Read-only, by a URI whose path is percent-encoded: a folder named with '?' or '#' stays a folder.
        db = sqlite3.connect(Path(path).resolve().as_uri() + "?mode=ro", uri=True)
        try:
            rows = db.execute("SELECT key, value FROM prefs WHERE key IN ('NumberWave', 'AllAttempts', 'Money')")
            return {k: v for k, v in rows}
        finally:
            db.close()
    except sqlite3.Error as e:
        print(f"balance: {path}: the store cannot be read ({e})", file=sys.stderr)
        return {}


def param(event, key, default=None):
    params = event.get("params")
    return params.get(key, default) if isinstance(params, dict) else default


def level_of(event):
    n = param(event, "level_number")
    return n if isinstance(n, int) else None


def event_time(event):
    try:
        return datetime.datetime.strptime(event.get("time", ""), "%Y-%m-%dT%H:%M:%S.%fZ").timestamp()
    except (TypeError, ValueError):
        return None


def analytics_counts(events):
    """What the analytics say of each level: {level: {restarts, revives, wins, ads_*}}.

    Restarts are the "Lose" finishes (the lose window's Restart); revives the "revive"
    advertisements watched. A rewarded advertisement counts on the level of its request (its
    outcome may arrive just after a win), and its outcome is the one that follows it: the
    gateway has one request on screen at a time."""
    counts = {}

    def at(level):
        return counts.setdefault(level, {"restarts": 0, "revives": 0, "wins": 0, "ads_offered": 0,
                                         "ads_watched": 0, "ads_refused": 0, "ads_clicked": 0,
                                         "ads_unavailable": 0})

    shown = None  # (level, placement) of the advertisement on screen
    for e in events:
        name = e.get("event")
        level = level_of(e)
        if name == "level_finish" and level is not None:
            at(level)["wins" if param(e, "result") == "Win" else "restarts"] += 1
        if param(e, "ad_type") != "rewarded" or level is None:
            continue
        level = max(1, level)
        result = param(e, "result")
        if name == "video_ads_available":
            if result == "success":
                at(level)["ads_offered"] += 1
                shown = (level, param(e, "placement"))
            else:
                at(level)["ads_unavailable"] += 1
        elif name == "video_ads_watch" and shown is not None:
            request_level, placement = shown
            key = {"watched": "ads_watched", "canceled": "ads_refused", "clicked": "ads_clicked"}.get(result)
            if key:
                at(request_level)[key] += 1
                if result == "watched" and placement == "revive":
                    at(request_level)["revives"] += 1
            shown = None
    return counts


def played_seconds(events, idle):
    """Seconds of play at each level from the analytics' own clock (real players' files).

    The time between two events goes to the level in force after the first; none goes across a
    load of the level (the banner's "game" request opens every load: the app was closed or the
    level restarted between them) nor beyond `idle` seconds (the phone put away)."""
    seconds = {}
    level = 1
    previous = None  # (time, level) of the last event of this load
    for e in events:
        t = event_time(e)
        name = e.get("event")
        load = (name == "video_ads_available" and param(e, "ad_type") == "banner")
        if previous is not None and t is not None and not load:
            gap = t - previous[0]
            if 0 <= gap <= idle:
                seconds[previous[1]] = seconds.get(previous[1], 0.0) + gap
        n = level_of(e)
        if name == "level_finish" and n is not None:
            level = n + 1 if param(e, "result") == "Win" else n
        elif n is not None:
            level = max(1, n)
        if t is not None:
            previous = (t, level)
    return seconds


# --- one run, level by level -------------------------------------------------------------------

def empty_row(run, level):
    row = {f: None for f in RUN_FIELDS}
    row.update(run=run, level=level, reached=0, won=0)
    for f in COUNT_FIELDS:
        row[f] = 0
    return row


def autopilot_rows(run, lines, stop, events, memory, start_money, levels):
    """The rows of one autopilot run: one per level from 1 to `levels`."""
    counts = analytics_counts(events)
    rows = {n: empty_row(run, n) for n in range(1, levels + 1)}
    money = start_money
    for line in lines:
        row = rows.get(line["level"])
        if row is None:
            continue
        row["reached"] = 1
        if row["money_start"] is None:
            row["money_start"] = money
        if line["result"] == "lost":
            row["losses"] += 1
            row["deaths"] += 1  # the lose window comes up when the hero dies (a fallen headquarters kills it)
        else:
            row.update(won=1, time_s=line["seconds"], money_win=line["money"], army_win=line["army"])
            money = line["money"]
            nxt = rows.get(line["level"] + 1)
            if nxt is not None:
                nxt["reached"] = 1
                nxt["money_start"] = money
    if stop and stop["level"] in rows:
        rows[stop["level"]]["reached"] = 1
    for n, row in rows.items():
        c = counts.get(n, {})
        for key in ("restarts", "revives", "ads_offered", "ads_watched", "ads_refused", "ads_clicked",
                    "ads_unavailable"):
            row[key] = c.get(key, 0)
        if row["reached"]:
            row["attempts"] = 1 + row["restarts"]
        if n in memory:
            row["peak_rss_mib"] = round(memory[n], 1)
    return [rows[n] for n in sorted(rows)]


def player_rows(run, events, idle):
    """The rows of one player's analytics file: the levels it reached."""
    counts = analytics_counts(events)
    seconds = played_seconds(events, idle)
    reached = set(seconds) | set(counts)
    for e in events:
        n = level_of(e)
        if n is not None:
            reached.add(max(1, n))
    top = max(reached) if reached else 0
    rows = []
    for n in range(1, top + 1):
        row = empty_row(run, n)
        c = counts.get(n, {})
        row["reached"] = 1 if (n in reached or n < top) else 0
        if c.get("wins"):
            row["won"] = 1
            row["time_s"] = round(seconds.get(n, 0.0), 1)
        for key in ("restarts", "revives", "ads_offered", "ads_watched", "ads_refused", "ads_clicked",
                    "ads_unavailable"):
            row[key] = c.get(key, 0)
        # Every lose window is answered by a revive or a restart (or the app is closed under it).
        row["losses"] = row["deaths"] = row["restarts"] + row["revives"]
        if row["reached"]:
            row["attempts"] = 1 + row["restarts"]
        rows.append(row)
    return rows


# --- the report of many runs -------------------------------------------------------------------

def quantiles(values):
    """(median, first quartile, third quartile, min, max) of a few numbers."""
    v = sorted(values)
    if not v:
        return (None,) * 5
    if len(v) == 1:
        return (v[0],) * 5
    q1, med, q3 = statistics.quantiles(v, n=4, method="inclusive")
    return (med, q1, q3, v[0], v[-1])


def tidy(x, places=1):
    if x is None:
        return None
    r = round(float(x), places)
    return int(r) if r == int(r) else r


def aggregate(rows, runs, scene):
    """Per level over runs: medians of what a win shows, means per run of what is counted."""
    levels = sorted({r["level"] for r in rows})
    table = []
    for n in levels:
        at = [r for r in rows if r["level"] == n]
        reached = [r for r in at if r["reached"]]
        won = [r for r in reached if r["won"]]
        med, q1, q3, lo, hi = quantiles([r["time_s"] for r in won if r["time_s"] is not None])
        entry = {"level": n, "runs": runs, "reached": len(reached), "won": len(won),
                 "time_median_s": tidy(med), "time_q1_s": tidy(q1), "time_q3_s": tidy(q3),
                 "time_min_s": tidy(lo), "time_max_s": tidy(hi)}
        for f in COUNT_FIELDS:
            entry[f] = round(sum(r[f] for r in reached) / len(reached), 2) if reached else None
        for f, over in (("money_start", reached), ("money_win", won), ("army_win", won)):
            med, q1, q3, _, _ = quantiles([r[f] for r in over if r[f] is not None])
            entry[f], entry[f + "_q1"], entry[f + "_q3"] = tidy(med), tidy(q1), tidy(q3)
        peaks = [r["peak_rss_mib"] for r in at if r["peak_rss_mib"] is not None]
        entry["peak_rss_mib"] = max(peaks) if peaks else None
        enemy = scene.get("enemy", {}).get(str(n)) if scene else None
        entry["enemy_health"] = enemy["health"] if enemy else None
        entry["enemy_buildings"] = enemy["buildings"] if enemy else None
        table.append(entry)
    return table


def csv_value(x):
    if x is None:
        return ""
    if isinstance(x, float):
        return f"{x:.2f}".rstrip("0").rstrip(".")
    return str(x)


def write_csv(path, fields, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(fields)
        for r in rows:
            w.writerow([csv_value(r.get(k)) for k in fields])


# --- plots -------------------------------------------------------------------------------------

COLOURS = ["#1f77b4", "#d62728"]


def plt_module():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    plt.rcParams.update({"figure.dpi": 100, "font.size": 10, "axes.grid": True, "grid.alpha": 0.3})
    return plt


def level_axis(ax, series):
    ax.set_xlabel("level")
    ax.set_xticks(sorted({e["level"] for _, t in series for e in t}))


def plot_time(plt, series, path):
    fig, ax = plt.subplots(figsize=(9, 4.5))
    width = 0.8 / len(series)
    for i, (label, table) in enumerate(series):
        c = COLOURS[i % len(COLOURS)]
        off = (i - (len(series) - 1) / 2) * width * 0.5
        lv = [e["level"] + off for e in table if e["time_median_s"] is not None]
        for e in table:
            if e["reached"] and e["won"] < e["reached"]:
                # Along the foot of the plot, under the curves, where no whisker reaches.
                ax.annotate(f"{e['won']}/{e['reached']}", (e["level"] + off, 0.02 + 0.045 * i),
                            xycoords=("data", "axes fraction"), ha="center", fontsize=8, color=c)
        won = [e for e in table if e["time_median_s"] is not None]
        if not won:
            continue
        ax.fill_between(lv, [e["time_q1_s"] for e in won], [e["time_q3_s"] for e in won], color=c, alpha=0.18,
                        linewidth=0)
        ax.errorbar(lv, [e["time_median_s"] for e in won],
                    yerr=[[e["time_median_s"] - e["time_min_s"] for e in won],
                          [e["time_max_s"] - e["time_median_s"] for e in won]],
                    color=c, marker="o", markersize=4, capsize=3, linewidth=1.6, elinewidth=0.8,
                    label=f"{label}: median, quartiles (band), min–max")
    level_axis(ax, series)
    ax.set_ylabel("time to win (s of play)")
    ax.set_title("Time to win each level (k/n: of the n runs that played it, k won it; where not all did)")
    ax.set_ylim(bottom=0)
    ax.legend(loc="upper right", fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_band(ax, table, key, colour, label, style="-", band=True):
    won = [e for e in table if e.get(key) is not None]
    if not won:
        return False
    lv = [e["level"] for e in won]
    ax.plot(lv, [e[key] for e in won], style, color=colour, marker="o" if band else None, markersize=3.5,
            linewidth=1.6 if band else 1.0, label=label)
    if band and won[0].get(key + "_q1") is not None:
        ax.fill_between(lv, [e[key + "_q1"] for e in won], [e[key + "_q3"] for e in won], color=colour,
                        alpha=0.15, linewidth=0)
    return True


def no_data(ax, text):
    ax.text(0.5, 0.5, text, transform=ax.transAxes, ha="center", va="center", color="#777")


def plot_money_army(plt, series, path):
    fig, (ax1, ax2) = plt.subplots(1, 2, figsize=(11, 4.2))
    any_money = any_army = False
    for i, (label, table) in enumerate(series):
        c = COLOURS[i % len(COLOURS)]
        any_money |= plot_band(ax1, table, "money_start", c, f"{label}: at the start", "--", band=False)
        any_money |= plot_band(ax1, table, "money_win", c, f"{label}: at the win")
        any_army |= plot_band(ax2, table, "army_win", c, f"{label}")
    ax1.set_title("Money at the win (median, quartile band) and at the start")
    ax2.set_title("Army at the wave that won (median, quartile band)")
    for ax, shown in ((ax1, any_money), (ax2, any_army)):
        level_axis(ax, series)
        if shown:
            ax.legend(fontsize=8)
        else:
            no_data(ax, "not in these records\n(the analytics carry no money or army)")
    ax1.set_ylabel("coins")
    ax2.set_ylabel("units")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_bars(plt, series, path, parts, title, ylabel):
    """Grouped bars per level, one group per report, each bar stacked from `parts`."""
    fig, ax = plt.subplots(figsize=(9, 4))
    width = 0.8 / len(series)
    hatches = ["", "//", "..", "xx"]
    for i, (label, table) in enumerate(series):
        c = COLOURS[i % len(COLOURS)]
        rows = [e for e in table if e["reached"]]
        x = [e["level"] + (i - (len(series) - 1) / 2) * width for e in rows]
        bottom = [0.0] * len(rows)
        for j, (key, name) in enumerate(parts):
            h = [e[key] or 0 for e in rows]
            ax.bar(x, h, width * 0.95, bottom=bottom, color=c, alpha=0.85 - 0.25 * j, hatch=hatches[j % 4],
                   edgecolor="white", label=f"{label}: {name}")
            bottom = [b + v for b, v in zip(bottom, h)]
    level_axis(ax, series)
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    top = max([sum(e[key] or 0 for key, _ in parts) for _, t in series for e in t] + [0])
    ax.set_ylim(0, max(1.0, top * 1.15))
    if top == 0:
        no_data(ax, "none in any run")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_losses(plt, series, path):
    plot_bars(plt, series, path, [("revives", "revived"), ("restarts", "restarted")],
              "Losses per level (each a hero death), by how the lose window was answered",
              "losses per run (mean)")


def plot_ads(plt, series, path):
    fig, ax = plt.subplots(figsize=(9, 4))
    styles = [("ads_offered", "offered", "-"), ("ads_watched", "watched", "--"), ("ads_refused", "refused", ":")]
    for i, (label, table) in enumerate(series):
        c = COLOURS[i % len(COLOURS)]
        rows = [e for e in table if e["reached"]]
        for key, name, style in styles:
            ax.plot([e["level"] for e in rows], [e[key] for e in rows], style, color=c, marker="o", markersize=3,
                    label=f"{label}: {name}")
    level_axis(ax, series)
    ax.set_ylabel("rewarded advertisements per run (mean)")
    ax.set_title("Rewarded advertisements: offered, watched to the reward, closed before it")
    ax.legend(fontsize=8, ncol=len(series))
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_enemy(plt, series, path):
    fig, ax = plt.subplots(figsize=(9, 3.6))
    shown = False
    for i, (label, table) in enumerate(series):
        rows = [e for e in table if e.get("enemy_health") is not None]
        if rows:
            shown = True
            ax.plot([e["level"] for e in rows], [e["enemy_health"] for e in rows], color=COLOURS[i % 2],
                    marker="s", markersize=3.5, label=f"{label}")
    level_axis(ax, series)
    ax.set_ylabel("health points")
    ax.set_title("The enemy's buildings: their health added up, as the level loads")
    if shown:
        ax.legend(fontsize=8)
        ax.set_ylim(bottom=0)
    else:
        no_data(ax, "no dump of the scene (give --game)")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


PLOTS = [("time_to_win.png", plot_time), ("money_army.png", plot_money_army), ("losses.png", plot_losses),
         ("ads.png", plot_ads), ("enemy.png", plot_enemy)]


def draw_plots(series, out):
    plt = plt_module()
    for name, draw in PLOTS:
        draw(plt, series, out / name)


# --- the page ----------------------------------------------------------------------------------

def cell(value):
    if value is None:
        return "–"
    if isinstance(value, float):
        return f"{value:g}" if abs(value) >= 100 else f"{value:.2f}".rstrip("0").rstrip(".") or "0"
    return str(value)


def spread(e):
    if e["time_median_s"] is None:
        return "–", "–"
    return cell(e["time_median_s"]), f"{cell(e['time_q1_s'])}–{cell(e['time_q3_s'])} ({cell(e['time_min_s'])}–" \
                                     f"{cell(e['time_max_s'])})"


TABLE_HEAD = ["level", "reached", "won", "time to win (s)", "quartiles (min–max)", "attempts", "losses", "revives",
              "restarts", "money at start", "money at win", "army at win", "enemy health", "ads offered",
              "watched", "refused"]


TABLE_NOTE = ("Attempts, losses, revives, restarts and advertisements are means per run over the runs that "
              "reached the level; money and army are medians; the time's spread is its quartiles and, in "
              "brackets, the fastest and the slowest win.")


def table_rows(table):
    rows = []
    for e in table:
        med, spr = spread(e)
        rows.append([str(e["level"]), f"{e['reached']}/{e['runs']}", str(e["won"]), med, spr, cell(e["attempts"]), cell(e["losses"]),
                     cell(e["revives"]), cell(e["restarts"]), cell(e["money_start"]), cell(e["money_win"]),
                     cell(e["army_win"]), cell(e["enemy_health"]), cell(e["ads_offered"]), cell(e["ads_watched"]),
                     cell(e["ads_refused"])])
    return rows


def markdown_table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def html_table(head, rows):
    out = ["<table>", "<tr>" + "".join(f"<th>{html.escape(h)}</th>" for h in head) + "</tr>"]
    out += ["<tr>" + "".join(f"<td>{html.escape(c)}</td>" for c in r) + "</tr>" for r in rows]
    return "\n".join(out + ["</table>"])


FIGURES = [("time_to_win.png", "Time to win each level"), ("money_army.png", "Money and army"),
           ("losses.png", "Losses"), ("ads.png", "Rewarded advertisements"),
           ("enemy.png", "The enemy's health total")]

HTML_STYLE = ("<style>body{font-family:sans-serif;max-width:1150px;margin:2em auto;color:#222}"
              "table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;padding:3px 6px;"
              "text-align:right}th{background:#f2f2f2}img{max-width:100%}li{margin:.2em 0}</style>")


def glance(report):
    """A few sentences that say where the runs stand."""
    table, runs = report["levels"], report["runs"]
    notes = []
    if report["source"] == "autopilot":
        won = [r["won_levels"] for r in runs]
        notes.append(f"{len(runs)} runs of {report['settings']['levels']} levels: "
                     f"{sum(1 for w in won if w >= report['settings']['levels'])} won them all; "
                     f"levels won per run: {', '.join(str(w) for w in won)}.")
    else:
        notes.append(f"{len(runs)} players' files; the highest level each reached: "
                     f"{', '.join(str(r['reached_level']) for r in runs)}.")
    timed = [e for e in table if e["time_median_s"] is not None]
    if timed:
        slow = sorted(timed, key=lambda e: -e["time_median_s"])[:3]
        notes.append("Slowest levels (median time to win): " +
                     ", ".join(f"{e['level']} ({cell(e['time_median_s'])} s)" for e in slow) + ".")
    lossy = [e for e in table if (e["losses"] or 0) > 0]
    if lossy:
        worst = sorted(lossy, key=lambda e: -e["losses"])[:3]
        notes.append("Most losses per run: " + ", ".join(f"level {e['level']} ({cell(e['losses'])})"
                                                         for e in worst) + ".")
    stops = [r for r in runs if r.get("stop")]
    for r in stops:
        notes.append(f"{r['run']} stopped: {r['stop']}.")
    return notes


def write_page(report, out):
    head, rows = TABLE_HEAD, table_rows(report["levels"])
    title = f"Balance: {report['label']}"
    about = report["about"]
    md = [f"# {title}", "", about, ""]
    md += [f"- {n}" for n in glance(report)]
    md += ["", markdown_table(head, rows), "", TABLE_NOTE, ""]
    md += [f"![{t}]({f})" for f, t in FIGURES]
    md += ["", "Raw numbers: `levels.csv` (this table), `runs.csv` (each run, level by level), `report.json` "
               "(both, and the settings). What each figure means: docs/balance.md.", ""]
    (out / "index.md").write_text("\n".join(md), encoding="utf-8")
    page = ["<!doctype html><meta charset='utf-8'>", f"<title>{html.escape(title)}</title>", HTML_STYLE,
            f"<h1>{html.escape(title)}</h1>", f"<p>{html.escape(about)}</p>", "<ul>"]
    page += [f"<li>{html.escape(n)}</li>" for n in glance(report)]
    page += ["</ul>", html_table(head, rows), f"<p>{html.escape(TABLE_NOTE)}</p>"]
    page += [f"<h2>{html.escape(t)}</h2><img src='{f}' alt='{html.escape(t)}'>" for f, t in FIGURES]
    page += ["<p>Raw numbers: levels.csv, runs.csv, report.json.</p>"]
    (out / "index.html").write_text("\n".join(page) + "\n", encoding="utf-8")


def write_report(report, out):
    out.mkdir(parents=True, exist_ok=True)
    write_csv(out / "levels.csv", LEVEL_FIELDS, report["levels"])
    write_csv(out / "runs.csv", RUN_FIELDS, report["rows"])
    (out / "report.json").write_text(json.dumps(report, indent=1) + "\n", encoding="utf-8")
    draw_plots([(report["label"], report["levels"])], out)
    write_page(report, out)
    say(f"the report is in {out}/ (index.html, index.md, levels.csv, runs.csv, report.json, "
        f"{len(PLOTS)} plots)")


# --- a changed scene ---------------------------------------------------------------------------

def strip_comments(text):
    """JSON with // and /* */ comments (the scene files' form) as plain JSON."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


SET_FORM = re.compile(r"^([^:=]+):([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)=(.*)$", re.S)


def set_scene_values(scene_file, changes, out_file):
    """The scene with each change 'Object/Path:Component.field=VALUE' made (VALUE is JSON, or else
    a string), written as plain JSON. A component the entry does not list yet is added to it:
    over a template, that merges into the template's component of that type."""
    try:
        scene = json.loads(strip_comments(Path(scene_file).read_text(encoding="utf-8")))
    except (OSError, json.JSONDecodeError) as e:
        fail(f"{scene_file}: the scene cannot be read ({e})")
    for change in changes:
        m = SET_FORM.match(change)
        if not m:
            fail(f"--set {change!r}: the form is Object/Path:Component.field=VALUE")
        path, component, field, text = m.groups()
        try:
            value = json.loads(text)
        except json.JSONDecodeError:
            value = text
        entries, entry = scene.get("objects", []), None
        for name in path.strip("/").split("/"):
            entry = next((e for e in entries if isinstance(e, dict) and e.get("name") == name), None)
            if entry is None:
                fail(f"--set {change!r}: the scene file has no object {path!r} (objects inside a template "
                     f"are not in the scene file)")
            entries = entry.get("children", [])
        components = entry.setdefault("components", [])
        target = next((c for c in components if c.get("type") == component), None)
        if target is None:
            target = {"type": component}
            components.append(target)
        target[field] = value
    Path(out_file).write_text(json.dumps(scene, indent=1) + "\n", encoding="utf-8")


# --- the game: runs and the scene's own figures ------------------------------------------------

def game_command(args):
    return (args.emulator.split() if args.emulator else []) + [str(args.game)]


def ensure_game(args):
    if args.game:
        args.game = Path(args.game).resolve()
        if not args.game.is_file():
            fail(f"{args.game}: no such game binary")
        return
    say("building the release preset's outpost")
    for cmd in (["cmake", "--preset", "release"],
                ["cmake", "--build", "--preset", "release", "--target", "outpost", "-j", str(min(args.jobs, 4))]):
        done = subprocess.run(cmd, cwd=REPO, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            fail(f"{' '.join(cmd)} failed:\n{done.stderr[-2000:]}", 3)
    args.game = REPO / "build" / "release" / "outpost"


def probe_scene(args, levels, runs_dir):
    """What the game puts on the enemy's side as each level loads, from its own dump: a store at
    level n, no frame played. Also the money of a fresh store (the start of level 1)."""
    scene = ["--scene", str(Path(args.scene).resolve())] if args.scene else []
    result = {"scene": str(getattr(args, "scene_name", None) or args.scene or "assets/scenes/main.json"),
              "changes": list(args.set or []), "enemy": {}}
    with tempfile.TemporaryDirectory(prefix="outpost-balance-") as tmp:
        tmp = Path(tmp)
        env = dict(os.environ, XDG_DATA_HOME=str(tmp / "data"))

        def run(store, dump):
            cmd = game_command(args) + ["--headless", "--seconds", "0", "--prefs", str(store), "--dump",
                                        str(dump)] + scene
            done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                fail(f"the game's dump of a level failed (exit {done.returncode}): {done.stderr.strip()[-400:]}", 3)
            return json.loads(dump.read_text(encoding="utf-8"))

        fresh = run(tmp / "fresh.sqlite", tmp / "fresh.json")
        result["start_money"] = fresh.get("prefs", {}).get("Money", {}).get("value", 0)
        for n in range(1, levels + 1):
            store = tmp / f"level{n}.sqlite"
            src, dst = sqlite3.connect(tmp / "fresh.sqlite"), sqlite3.connect(store)
            src.backup(dst)
            dst.execute("INSERT OR REPLACE INTO prefs VALUES ('NumberWave', 'int', ?)", (n,))
            dst.commit()
            src.close()
            dst.close()
            dump = run(store, tmp / f"level{n}.json")
            standing = [o for o in dump.get("objects", [])
                        if o.get("active") and isinstance(o.get("building"), dict)
                        and o["building"].get("side") == "Enemy"]
            result["enemy"][str(n)] = {"health": sum(o["building"].get("health", 0) for o in standing),
                                       "buildings": len(standing)}
    (runs_dir / "scene.json").write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")
    return result


def play_seed(args, seed, runs_dir):
    d = runs_dir / f"seed-{seed}"
    if d.exists():
        shutil.rmtree(d)
    (d / "data").mkdir(parents=True)
    cmd = game_command(args) + ["--headless", "--autopilot", "--levels", str(args.levels), "--seed", str(seed),
                                "--prefs", str(d / "prefs.sqlite"), "--memory-log", str(d / "memory.jsonl")]
    if args.scene:
        cmd += ["--scene", str(Path(args.scene).resolve())]
    env = dict(os.environ, XDG_DATA_HOME=str(d / "data"))
    start = time.monotonic()
    with open(d / "stdout", "w") as out, open(d / "stderr", "w") as err:
        code = subprocess.run(cmd, env=env, stdout=out, stderr=err).returncode
    wall = time.monotonic() - start
    (d / "run.json").write_text(json.dumps({"seed": seed, "levels": args.levels, "exit_code": code,
                                            "wall_s": round(wall, 1), "command": cmd}, indent=1) + "\n")
    return seed, code, wall


def play(args):
    ensure_game(args)
    out = Path(args.out)
    runs_dir = out / "runs"
    runs_dir.mkdir(parents=True, exist_ok=True)
    for old in runs_dir.glob("seed-*"):
        shutil.rmtree(old)
    args.scene_name = args.scene or "assets/scenes/main.json"
    if args.set:
        changed = runs_dir / "changed-scene.json"
        set_scene_values(args.scene or REPO / "assets" / "scenes" / "main.json", args.set, changed)
        args.scene = changed
    probe_scene(args, args.levels, runs_dir)
    seeds = list(range(args.first_seed, args.first_seed + args.seeds))
    say(f"{len(seeds)} runs of {args.levels} levels (seeds {seeds[0]}–{seeds[-1]}), {args.jobs} at a time, "
        f"with {args.game}")
    done = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(play_seed, args, s, runs_dir) for s in seeds]
        for f in concurrent.futures.as_completed(futures):
            seed, code, wall = f.result()
            done += 1
            d = runs_dir / f"seed-{seed}"
            lines = parse_level_lines(read_text(d / "stdout"))
            won = sum(1 for l in lines if l["result"] == "won")
            played = sum(l["seconds"] for l in lines if l["result"] == "won")
            stop = parse_stop(read_text(d / "stderr"), code)
            say(f"{done}/{len(seeds)} seed {seed}: won {won} of {args.levels} levels, {played:.0f} s of play, "
                f"{wall:.0f} s of wall time" + (f"; stopped: {stop['why']}" if stop else ""))
    return runs_dir


def report_of_runs(runs_dir, label, levels=None):
    runs_dir = Path(runs_dir)
    scene = {}
    if (runs_dir / "scene.json").is_file():
        scene = json.loads((runs_dir / "scene.json").read_text(encoding="utf-8"))
    seeds = sorted((d for d in runs_dir.glob("seed-*") if d.is_dir()),
                   key=lambda d: int(d.name.split("-", 1)[1]) if d.name.split("-", 1)[1].isdigit() else 0)
    if not seeds:
        fail(f"{runs_dir}: no runs (seed-N folders) in it")
    meta = [json.loads((d / "run.json").read_text()) if (d / "run.json").is_file() else {} for d in seeds]
    if levels is None:
        levels = max([m.get("levels", 0) for m in meta] +
                     [l["level"] for d in seeds for l in parse_level_lines(read_text(d / "stdout"))])
    rows, runs = [], []
    for d, m in zip(seeds, meta):
        lines = parse_level_lines(read_text(d / "stdout"))
        stop = parse_stop(read_text(d / "stderr"), m.get("exit_code"))
        events, bad = read_jsonl(d / "data" / "outpost" / "analytics.jsonl")
        if bad:
            print(f"balance: {d.name}: {bad} analytics lines that are not JSON records were skipped",
                  file=sys.stderr)
        run_rows = autopilot_rows(d.name, lines, stop, events, parse_memory(d / "memory.jsonl"),
                                  scene.get("start_money", 0), levels)
        store = read_store(d / "prefs.sqlite")
        won = sum(r["won"] for r in run_rows)
        restarts = sum(r["restarts"] for r in run_rows)
        # The store's count of attempts is one more than the wins and restarts the records show.
        if store.get("AllAttempts") is not None and store["AllAttempts"] != 1 + won + restarts:
            print(f"balance: {d.name}: the store counts {store['AllAttempts']} attempts, the records "
                  f"{1 + won + restarts}", file=sys.stderr)
        runs.append({"run": d.name, "seed": m.get("seed"), "exit_code": m.get("exit_code"),
                     "wall_s": m.get("wall_s"), "won_levels": won,
                     "played_s": round(sum(r["time_s"] or 0 for r in run_rows), 1),
                     "stop": stop["why"] if stop else None, "store": store})
        rows += run_rows
    first = meta[0] if meta else {}
    settings = {"levels": levels, "seeds": [r["seed"] for r in runs], "scene": scene.get("scene"),
                "changes": scene.get("changes", [])}
    changed = f" with {', '.join(settings['changes'])}" if settings["changes"] else ""
    about = (f"The autopilot from a fresh store: {len(runs)} seeds × {levels} levels, scene "
             f"{settings['scene'] or 'assets/scenes/main.json'}{changed}. Times are seconds of simulated play "
             f"(a lost attempt's time included), money and army the HUD's counters as each level was won.")
    return {"label": label or runs_dir.parent.name or "autopilot", "source": "autopilot", "about": about,
            "settings": settings, "runs": runs, "rows": rows,
            "levels": aggregate(rows, len(runs), scene), "game": first.get("command", [None])[0]}


def report_of_players(files, label, idle, scene):
    rows, runs = [], []
    names = [Path(f).parent.name if Path(f).name == "analytics.jsonl" and Path(f).parent.name else Path(f).stem
             for f in files]
    if len(set(names)) < len(names):
        names = [str(f) for f in files]
    for f, name in zip(files, names):
        if not Path(f).is_file():
            fail(f"{f}: no such analytics file")
        events, bad = read_jsonl(f)
        if bad:
            print(f"balance: {f}: {bad} lines that are not JSON records were skipped", file=sys.stderr)
        run_rows = player_rows(name, events, idle)
        reached = max([r["level"] for r in run_rows if r["reached"]], default=0)
        runs.append({"run": name, "file": str(f), "reached_level": reached,
                     "won_levels": sum(r["won"] for r in run_rows), "stop": None})
        rows += run_rows
    top = max([r["level"] for r in rows], default=0)
    # A player who never reached a level is no part of its row; fill the rows up to the top.
    for run in runs:
        have = {r["level"] for r in rows if r["run"] == run["run"]}
        rows += [empty_row(run["run"], n) for n in range(1, top + 1) if n not in have]
    rows.sort(key=lambda r: (names.index(r["run"]) if r["run"] in names else 0, r["level"]))
    about = (f"Players' analytics: {len(runs)} files. Times are the analytics' own clock: the time between "
             f"events at a level, with no time across a load of the level or a pause of more than {idle:g} s. "
             f"The analytics carry no money or army.")
    return {"label": label or "players", "source": "analytics", "about": about,
            "settings": {"levels": top, "files": [str(f) for f in files], "idle_s": idle,
                         "scene": scene.get("scene") if scene else None},
            "runs": runs, "rows": rows, "levels": aggregate(rows, len(runs), scene)}


# --- two reports -------------------------------------------------------------------------------

def load_report(path):
    p = Path(path)
    p = p / "report.json" if p.is_dir() else p
    if not p.is_file():
        fail(f"{path}: no report.json there (make one with scripts/balance.sh first)")
    return json.loads(p.read_text(encoding="utf-8"))


def change(before, after):
    if before is None and after is None:
        return "–"
    if before is None or after is None or before == 0:
        return f"{cell(before)} → {cell(after)}"
    return f"{cell(before)} → {cell(after)} ({(after - before) / before * 100:+.0f} %)"


def compare(args):
    a, b = load_report(args.compare[0]), load_report(args.compare[1])
    if a["label"] == b["label"]:
        a["label"], b["label"] = f"{a['label']} (before)", f"{b['label']} (after)"
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    draw_plots([(a["label"], a["levels"]), (b["label"], b["levels"])], out)
    by_level = {e["level"]: e for e in a["levels"]}
    head = ["level", "won/reached", "time to win (s, median)", "losses", "money at win", "army at win", "enemy health",
            "ads watched"]
    rows = []
    for e in b["levels"]:
        o = by_level.get(e["level"])
        if o is None:
            continue
        rows.append([str(e["level"]), f"{o['won']}/{o['reached']} → {e['won']}/{e['reached']}",
                     change(o["time_median_s"], e["time_median_s"]), change(o["losses"], e["losses"]),
                     change(o["money_win"], e["money_win"]), change(o["army_win"], e["army_win"]),
                     change(o["enemy_health"], e["enemy_health"]), change(o["ads_watched"], e["ads_watched"])])
    title = f"Balance: {a['label']} against {b['label']}"
    text = [f"Before: {a['about']}", f"After: {b['about']}"]
    if a.get("source") == b.get("source") == "autopilot" and a["runs"] and b["runs"]:
        totals = [statistics.median(r["played_s"] for r in x["runs"]) for x in (a, b)]
        won = [statistics.median(r["won_levels"] for r in x["runs"]) for x in (a, b)]
        text.append(f"A run's play, all its wins added up (median over the runs): {change(*totals)} s; "
                    f"levels won: {change(*won)}.")
    md = [f"# {title}", ""] + [f"- {t}" for t in text] + ["", markdown_table(head, rows), ""]
    md += [f"![{t}]({f})" for f, t in FIGURES]
    (out / "index.md").write_text("\n".join(md) + "\n", encoding="utf-8")
    page = ["<!doctype html><meta charset='utf-8'>", f"<title>{html.escape(title)}</title>", HTML_STYLE,
            f"<h1>{html.escape(title)}</h1>", "<ul>"] + [f"<li>{html.escape(t)}</li>" for t in text] + ["</ul>"]
    page += [html_table(head, rows)]
    page += [f"<h2>{html.escape(t)}</h2><img src='{f}' alt='{html.escape(t)}'>" for f, t in FIGURES]
    (out / "index.html").write_text("\n".join(page) + "\n", encoding="utf-8")
    (out / "compare.json").write_text(json.dumps({"before": a, "after": b}, indent=1) + "\n", encoding="utf-8")
    say(f"the comparison is in {out}/ (index.html, index.md, compare.json, {len(PLOTS)} plots)")


# --- the command line --------------------------------------------------------------------------

def positive(text):
    try:
        n = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number")
    if n < 1:
        raise argparse.ArgumentTypeError(f"{text} is not 1 or more")
    return n


def main(argv):
    cores = len(os.sched_getaffinity(0))
    p = argparse.ArgumentParser(prog="balance.sh", description="The balance report (docs/balance.md).")
    p.add_argument("--seeds", type=positive, default=16, help="autopilot runs, one a seed (default 16)")
    p.add_argument("--levels", type=positive, default=20, help="levels each run plays (default 20)")
    p.add_argument("--first-seed", type=positive, default=1, help="the first seed (default 1)")
    p.add_argument("--jobs", type=positive, default=cores, help=f"runs at once (default the cores: {cores})")
    p.add_argument("--scene", help="the scene the game plays (default its own assets/scenes/main.json)")
    p.add_argument("--set", action="append", metavar="OBJECT:COMPONENT.FIELD=VALUE",
                   help="play the scene with this value changed (again for more)")
    p.add_argument("--game", help="the game binary (default: the release preset's, built first)")
    p.add_argument("--emulator", default="", help="a command that runs the game (a cross build's emulator)")
    p.add_argument("--out", default="balance", help="the report's folder (default balance/)")
    p.add_argument("--label", help="the report's name on its pages and plots")
    p.add_argument("--runs", help="make the report of the runs in this folder (its seed-N/ folders)")
    p.add_argument("--from", dest="analytics", nargs="+", metavar="FILE", help="players' analytics.jsonl files")
    p.add_argument("--idle", type=float, default=300.0,
                   help="with --from: a pause between two events longer than this is no play (default 300 s)")
    p.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"), help="two reports' folders")
    args = p.parse_args(argv)
    modes = sum(bool(m) for m in (args.runs, args.analytics, args.compare))
    if modes > 1:
        fail("--runs, --from and --compare are one at a time")
    if args.set and modes:
        fail("--set changes the scene of the runs the autopilot plays; --runs, --from and --compare play none")
    if args.compare:
        return compare(args)
    out = Path(args.out)
    if args.analytics:
        report = report_of_players(args.analytics, args.label, args.idle, {})
        if args.game:  # the enemy's side of every level the players reached, from the game's dump
            ensure_game(args)
            with tempfile.TemporaryDirectory(prefix="outpost-balance-") as tmp:
                scene = probe_scene(args, max(1, report["settings"]["levels"]), Path(tmp))
            report = report_of_players(args.analytics, args.label, args.idle, scene)
        write_report(report, out)
        return 0
    runs_dir = Path(args.runs) if args.runs else play(args)
    report = report_of_runs(runs_dir, args.label, None if args.runs else args.levels)
    write_report(report, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) or 0)
