#!/usr/bin/env python3
"""Frames the replay tool plays per processor-second, over a script of 1,000
attempts, with and without its outputs.

    bench/replay_speed.py [build/bin/toeizan-replay] [attempts]

The baseline, run in the same process tree, is the tool starting and ending
at once (font, sprite sheet, first screen); it is taken off every figure so
that what remains is the cost of the frames."""

import json
import os
import resource
import subprocess
import sys
import tempfile

REPLAY = sys.argv[1] if len(sys.argv) > 1 else "build/bin/toeizan-replay"
ATTEMPTS = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
# Goals in frames per processor-second: the tool is for checking runs, and
# these keep a night's script well under a second.
GOALS = {"no output": 50_000, "--png": 20_000}
PROMPT = "空白鍵を押すがよい。"  # on every result panel: one per attempt
SEED = "1"


def presses(every_ms, until_ms):
    """Space pressed for 50 ms every every_ms: it leaves each screen and
    starts a dash in each attempt."""
    lines = []
    for t in range(100, until_ms, every_ms):
        lines += [f"{t} space-down", f"{t + 50} space-up"]
    return lines


def cpu_of(args):
    """Processor seconds (user + system) of one run of the tool."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit(f"{' '.join(args)}: status {r.returncode}: {r.stderr}")
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def best_cpu(args, runs=3):
    return min(cpu_of(args) for _ in range(runs))


def main():
    tmp = tempfile.TemporaryDirectory()
    d = tmp.name
    script = os.path.join(d, "script")
    trace = os.path.join(d, "trace")

    # An attempt lasts at most about 13 s of game time; plan for more than
    # enough, then cut the script after the wanted number of attempts.
    every = 700
    lines = presses(every, ATTEMPTS * 16000)
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([REPLAY, "--seed", SEED, "--script", script, "--trace", trace],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    panels = []
    with open(trace) as f:
        for line in f:
            rec = json.loads(line)
            if rec["ev"] == "text" and rec["text"] == PROMPT:
                panels.append(rec["t"])
    if len(panels) < ATTEMPTS:
        sys.exit(f"only {len(panels)} attempts in the planned script")
    end = panels[ATTEMPTS - 1] + 1
    kept = [line for line in lines if int(line.split()[0]) < end]
    with open(script, "w") as f:
        f.write("\n".join(kept) + f"\n{end} esc\n")
    subprocess.run([REPLAY, "--seed", SEED, "--script", script, "--trace", trace], check=True,
                   stdout=subprocess.DEVNULL)
    with open(trace) as f:
        records = [json.loads(line) for line in f]
    frames = sum(1 for r in records if r["ev"] == "frame")
    attempts = sum(1 for r in records if r["ev"] == "text" and r["text"] == PROMPT)

    empty = os.path.join(d, "empty")
    with open(empty, "w") as f:
        f.write("0 esc\n")
    base = best_cpu([REPLAY, "--seed", SEED, "--script", empty], runs=5)

    print(f"replay of {attempts} attempts, {frames} frames (seed {SEED}); baseline: "
          f"the tool starting and ending at once, {base * 1000:.1f} ms of processor time")

    def report(name, args, frame_count=frames, runs=3, goal=None):
        cpu = best_cpu([REPLAY, "--seed", SEED, *args], runs) - base
        rate = frame_count / cpu if cpu > 0 else float("inf")
        verdict = ""
        if goal:
            verdict = f"  goal at least {goal:,}: {'met' if rate >= goal else 'NOT MET'}"
        print(f"  {name:<34} {cpu:7.3f} s  {rate:10,.0f} frames per processor-second{verdict}")

    report("no output", ["--script", script], runs=2, goal=GOALS["no output"])
    report("--png DIR (each wait for Space)", ["--script", script, "--png", os.path.join(d, "png")], runs=1,
           goal=GOALS["--png"])
    report("--trace FILE", ["--script", script, "--trace", trace], runs=1)

    # Every frame as an image: a shorter run of the same script.
    short_attempts = 10
    short_end = panels[short_attempts - 1] + 1
    short = os.path.join(d, "short")
    with open(short, "w") as f:
        f.write("\n".join(line for line in lines if int(line.split()[0]) < short_end) + f"\n{short_end} esc\n")
    subprocess.run([REPLAY, "--seed", SEED, "--script", short, "--trace", trace], check=True,
                   stdout=subprocess.DEVNULL)
    with open(trace) as f:
        short_frames = sum(1 for line in f if '"ev":"frame"' in line)
    report(f"--png --every-frame ({short_attempts} attempts)",
           ["--script", short, "--png", os.path.join(d, "every"), "--every-frame"], short_frames, runs=1)
    report(f"--apng FILE ({short_attempts} attempts)",
           ["--script", short, "--apng", os.path.join(d, "run.png")], short_frames, runs=1)


if __name__ == "__main__":
    main()
