#!/usr/bin/env python3
"""Remakes the manual's screenshots (docs/manual/pictures/*.png) from the real program.

Starts the built program on an X server of its own (Xvfb, 1280 x 800) with a fresh home folder, drives it
with real mouse and key events (xdotool) as a new user would, and takes pictures of the screen with
ImageMagick's `import`. The crops are fixed boxes of the default window layout at this screen size: after
a change of the layout, run the script, look at the pictures and adjust the boxes.

    python3 docs/manual/make_screenshots.py [PROGRAM] [OUTPUT_FOLDER]

PROGRAM defaults to build/src/tavrine, OUTPUT_FOLDER to the pictures folder beside this script.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WIDTH, HEIGHT = 1280, 800


def run(*args, env=None, check=True):
    return subprocess.run(args, env=env, check=check, stdout=subprocess.PIPE, text=True).stdout.strip()


class Session:
    def __init__(self, program, output, work):
        self.output = output
        self.work = work
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        home = os.path.join(work, "home")
        os.makedirs(home)
        self.env = {
            "PATH": os.environ["PATH"], "DISPLAY": self.display, "HOME": home,
            "XDG_DATA_HOME": home + "/share", "XDG_CONFIG_HOME": home + "/config",
            "XDG_CACHE_HOME": home + "/cache", "QT_QPA_PLATFORM": "xcb",
            # A sanitizer build of the program may be the one at hand.
            "ASAN_OPTIONS": "detect_leaks=0",
        }
        self.program = subprocess.Popen([program], env=self.env, cwd=work, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(work, "program.log"), "w"))

    def x(self, *args, check=True):
        return run("xdotool", *[str(a) for a in args], env=self.env, check=check)

    def window(self, name, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            found = self.x("search", "--onlyvisible", "--name", name, check=False).split()
            if found:
                return found[0]
            if self.program.poll() is not None:
                raise RuntimeError("the program ended; see " + os.path.join(self.work, "program.log"))
            time.sleep(0.5)
        raise RuntimeError(f"no window named {name!r}")

    def gone(self, name, timeout=30):
        end = time.time() + timeout
        while time.time() < end and self.x("search", "--onlyvisible", "--name", name, check=False):
            time.sleep(0.3)

    def click(self, x, y, wait=0.8):
        self.x("mousemove", x, y, "click", 1)
        time.sleep(wait)

    def key(self, *keys, wait=0.8):
        self.x("key", "--delay", 80, *keys)
        time.sleep(wait)

    def stroke(self, points, step_time=0.012):
        """A press, a drag through the points in small steps, a release."""
        x0, y0 = points[0]
        self.x("mousemove", x0, y0, "mousedown", 1)
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            steps = max(4, int(max(abs(bx - ax), abs(by - ay)) / 6))
            for i in range(1, steps + 1):
                self.x("mousemove", round(ax + (bx - ax) * i / steps), round(ay + (by - ay) * i / steps))
                time.sleep(step_time)
        self.x("mouseup", 1)

    def shot(self, name, box=None, window=None):
        """The screen (or one window), cropped to box = (x, y, width, height), as NAME.png."""
        path = os.path.join(self.output, name + ".png")
        source = window if window else "root"
        args = ["import", "-window", source]
        if box:
            x, y, w, h = box
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        # Eight-bit colour without the time stamps: a picture that did not change stays the same file.
        run(*args, "-strip", "-define", "png:exclude-chunks=date,time", path, env=self.env)
        print("wrote", path)

    def close(self):
        self.program.terminate()
        try:
            self.program.wait(20)
        except subprocess.TimeoutExpired:
            self.program.kill()
        self.xvfb.terminate()
        self.xvfb.wait()


def make(session):
    s = session
    # The first start shows the tour over the window; its cross closes it.
    main = s.window(r"Tavrine 2 \|")
    s.x("windowmove", main, 0, 0, "windowsize", main, WIDTH, HEIGHT)
    time.sleep(1.5)
    s.window("Tutorial")
    s.click(*TOUR_CLOSE, wait=1.5)
    s.gone("Tutorial")
    s.shot("window_empty")

    # The first strokes: the default Watercolor tool and its Wet Wash preset, while the paint is wet.
    s.stroke([(330, 420), (420, 330), (540, 300), (660, 360), (760, 430), (860, 400)])
    time.sleep(1.0)
    s.stroke([(380, 560), (520, 500), (680, 540), (820, 600)])
    s.x("mousemove", 640, 760)
    time.sleep(3.0)
    s.shot("first_stroke")
    s.shot("tools_and_properties", LEFT_DOCKS)
    s.shot("layers_panel", LAYERS_DOCK)
    s.shot("color_panel", COLOR_DOCK)
    # Show Wet (its key in the default layout) paints the wet cells over the picture.
    s.key("h", wait=1.5)
    s.shot("show_wet", CANVAS)
    s.key("h", wait=1.0)

    # The tilt dial shares its place with the Navigator.
    s.click(*TILT_TAB, wait=1.0)
    s.shot("tilt_panel", TILT_DOCK)
    s.click(*NAVIGATOR_TAB, wait=0.5)

    # The Window menu lists every dock; its Timeline entry opens the timeline under the canvas.
    s.click(*WINDOW_MENU, wait=1.0)
    s.shot("window_menu", WINDOW_MENU_BOX)
    s.click(*WINDOW_MENU_TIMELINE, wait=3.0)
    s.shot("timeline", TIMELINE_BOX)
    # By now the strokes have dried, with the darker rim that drying paint leaves.
    s.shot("dried_strokes", CANVAS_WITH_TIMELINE)

    # Preferences (its key in the default layout), page by page.
    s.key("ctrl+comma", wait=2.0)
    prefs = s.window("Preferences")
    for index, name in enumerate(PREFERENCE_PAGES):
        if name:
            s.x("mousemove", "--window", prefs, PAGE_LIST_X, PAGE_LIST_Y0 + index * PAGE_LIST_STEP, "click", 1)
            time.sleep(1.0)
            s.shot("preferences_" + name, window=prefs)
    s.key("Escape")


# Places of the default layout at 1280 x 800: points (x, y) and boxes (x, y, width, height).
TOUR_CLOSE = (1242, 32)
LEFT_DOCKS = (0, 26, 206, 740)
LAYERS_DOCK = (1074, 442, 206, 358)
COLOR_DOCK = (1074, 222, 206, 218)
CANVAS = (227, 103, 826, 620)
TILT_TAB = (1188, 40)
NAVIGATOR_TAB = (1120, 40)
TILT_DOCK = (1074, 28, 206, 192)
WINDOW_MENU = (210, 12)
WINDOW_MENU_BOX = (0, 0, 400, 380)
WINDOW_MENU_TIMELINE = (248, 266)
TIMELINE_BOX = (0, 662, 1280, 138)
CANVAS_WITH_TIMELINE = (237, 140, 806, 420)
# The page list of the Preferences dialog, in the dialog's own points.
PAGE_LIST_X, PAGE_LIST_Y0, PAGE_LIST_STEP = 73, 45, 73
PREFERENCE_PAGES = ["general", "tools", "color", "tablet", "keyboard", "pen_pressure", None, None, None]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "src", "tavrine")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "pictures")
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            sys.exit(f"make_screenshots: {tool} is needed (scripts/install-test-deps installs it)")
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tavrine-screenshots-") as work:
        session = Session(os.path.abspath(program), output, work)
        try:
            make(session)
        finally:
            session.close()


if __name__ == "__main__":
    main()
