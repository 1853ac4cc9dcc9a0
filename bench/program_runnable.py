#!/usr/bin/env python3
"""What runs in the real program while a user paints: samples every millisecond which threads of a
running Tavrine are runnable, and how long each ran, while xdotool paints a stroke on its canvas and
the paint flows after it. Threads are grouped by name (OpenMP's team threads carry their starter's).

    program_runnable.py PID CANVAS_X CANVAS_Y [seconds]

DISPLAY must be the program's display. Prints, per thread group, the mean number runnable and the
processor time used, and the machine's other runnable tasks from /proc/loadavg."""
import collections
import os
import subprocess
import sys
import threading
import time

pid, cx, cy = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 6.0


def tasks():
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def run_ns(tid):
    text = read(f"/proc/{pid}/task/{tid}/schedstat").split()
    return int(text[0]) if text else 0


def name(tid):
    return read(f"/proc/{pid}/task/{tid}/comm").strip()


def paint():
    # A slow zig-zag stroke of about two seconds, then the paint flows on its own.
    subprocess.run(["xdotool", "mousemove", str(cx - 200), str(cy), "mousedown", "1"], check=True)
    for i in range(120):
        x = cx - 200 + i * 400 // 120
        y = cy + (60 if (i // 10) % 2 else -60) * ((i % 10) / 10.0)
        subprocess.run(["xdotool", "mousemove", str(x), str(int(y))], check=True)
        time.sleep(0.016)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)


before = {t: run_ns(t) for t in tasks()}
names = {t: name(t) for t in before}
runnable = collections.Counter()
machine = 0
samples = 0
painter = threading.Thread(target=paint)
start = time.monotonic()
painter.start()
while time.monotonic() - start < seconds:
    for t in tasks():
        stat = read(f"/proc/{pid}/task/{t}/stat")
        close = stat.rfind(")")
        if close > 0 and stat[close + 2:close + 3] == "R":
            if t not in names:
                names[t] = name(t)
            runnable[names[t]] += 1
    loadavg = read("/proc/loadavg").split()
    machine += int(loadavg[3].split("/")[0]) if len(loadavg) > 3 else 0
    samples += 1
    time.sleep(0.001)
painter.join()
wall = time.monotonic() - start
ran = collections.Counter()
count = collections.Counter()
for t in tasks():
    n = names.get(t) or name(t)
    ran[n] += (run_ns(t) - before.get(t, 0)) / 1e9
    count[n] += 1
own = sum(runnable.values()) / samples
print(f"{samples} samples over {wall:.1f} s; machine-wide runnable tasks {machine / samples:.2f} "
      f"(this program {own:.2f}, the sampler itself 1)")
print(f"{'threads':<24}{'count':>6}{'mean runnable':>15}{'cores used':>12}")
for n in sorted(set(ran) | set(runnable), key=lambda k: -ran[k]):
    print(f"{n:<24}{count[n]:>6}{runnable[n] / samples:>15.2f}{ran[n] / wall:>12.2f}")
