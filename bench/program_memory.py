#!/usr/bin/env python3
"""The memory of the real program as a user opens a large picture, paints one watercolour stroke and
undoes it: starts Tavrine with the picture, Esc, a stroke by xdotool (20 moves of (+15, +5) from
(600, 400) of the screen), then Ctrl+Z, and samples the program's resident memory after each.

    program_memory.py TAVRINE PICTURE [seconds per stage]

DISPLAY must be a display of at least 1280 x 1024 (xvfb-run -a -s "-screen 0 1280x1024x24"). Prints,
per stage, the resident memory at its end and the most it reached during it, and the peak of the run."""
import os
import subprocess
import sys
import time

program, picture = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0


def status(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False)


def stage(pid, name, start):
    """Samples until the stage's time is over; the stage's end and its most."""
    most = 0
    end = time.time() + seconds
    while time.time() < end:
        if proc.poll() is not None:
            print(f"{name}: the program ended (code {proc.returncode})")
            sys.exit(1)
        most = max(most, status(pid, "VmRSS"))
        time.sleep(0.05)
    now = status(pid, "VmRSS")
    print(f"{name:>16}: {now / 2**30:6.2f} GB at the end, {most / 2**30:6.2f} GB at most "
          f"({time.time() - start:5.1f} s)", flush=True)


proc = subprocess.Popen([program, picture], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
start = time.time()
stage(proc.pid, "after opening", start)
xdotool("key", "Escape")
time.sleep(1.0)
x, y = 600, 400
xdotool("mousemove", str(x), str(y))
xdotool("mousedown", "1")
for _ in range(20):
    x, y = x + 15, y + 5
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.03)
xdotool("mouseup", "1")
stage(proc.pid, "after the stroke", start)
xdotool("key", "ctrl+z")
stage(proc.pid, "after Ctrl+Z", start)
print(f"{'peak':>16}: {status(proc.pid, 'VmHWM') / 2**30:6.2f} GB")
proc.terminate()
try:
    proc.wait(10)
except subprocess.TimeoutExpired:
    proc.kill()
