#!/usr/bin/env python3
"""Records levels by really playing them in the window: squish-run play under Xvfb, driven by
xdotool's mouse as a hand would, and written by play --record.

    tests/replays/record_window.py OUT.jsonl [LEVELS]     (default 3 levels from the first)

The hand follows a plan: the character's height over time as the bot plays each level headless
(sim with the bot on), turned into mouse positions (200 pixels a unit of scale at the window's
scale 1). The hand plays in real time, so it is a little early or late at every wall, as a person
is: the recording is of what it really did. Needs Xvfb and xdotool (apt-get install xvfb
xdotool); the window closes with SIGTERM, which play --record finishes the recording on.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.path.join(ROOT, "build", "squish-run")
WIDTH, HEIGHT = 390, 844
PIXELS_PER_UNIT = 200.0  # one unit of scale, at the window's scale 1 (README)
START = (WIDTH // 2, 500)  # on the play area, below the character
NEXT = (WIDTH // 2, 566)  # the result screens' button at 390 x 844
AD_CLOSE = (WIDTH // 2, 559)  # an advert's close button, where one is up
HAND_STEP = 24  # pixels a move at most: about 720 pixels a second
LEAD_FRAMES = 9  # how far ahead of the plan the hand aims


def plan(level):
    """The bot's height of the character, frame by frame from the run's start, on that level."""
    lines = [json.dumps({"store": {"Level": level}}), json.dumps({"relaunch": True}), json.dumps({"frames": 30}),
             json.dumps({"bot": True})]
    lines += [json.dumps({"frames": 1}), json.dumps({"snapshot": True})] * (60 * 120)
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        script = f.name
    out = subprocess.run([PROGRAM, "sim", "--script", script], capture_output=True, text=True, check=True).stdout
    os.unlink(script)
    heights, start = [], None
    for line in out.splitlines():
        s = json.loads(line)
        if s["stage"] == "GAME" and start is None:
            start = s["player"]["scale"][1]
        if start is not None:
            heights.append(s["player"]["scale"][1])
        if s["stage"] in ("FINISH", "GAME_OVER"):
            break
    return heights


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def play_level(heights):
    x, y0 = START
    xdo("mousemove", x, y0, "mousedown", 1)
    # Past the drag threshold and back: the run starts as the bot's does, nearly unsqueezed.
    xdo("mousemove", x, y0 - 12)
    xdo("mousemove", x, y0 - 1)
    base = heights[0]
    began = time.monotonic()
    y = y0 - 1
    for i in range(0, len(heights), 2):  # a move every other frame, as a hand's mouse does
        due = began + i / 60.0
        while time.monotonic() < due:
            time.sleep(0.002)
        # A hand's pace: at most HAND_STEP pixels a move, so it sets off a little ahead.
        ahead = heights[min(i + LEAD_FRAMES, len(heights) - 1)]
        want = y0 - 1 - (ahead - base) * PIXELS_PER_UNIT
        step = max(-HAND_STEP, min(HAND_STEP, want - y))
        if abs(step) >= 1:
            y += step
            xdo("mousemove", x, int(round(y)))
    xdo("mouseup", 1)


def main():
    out = os.path.abspath(sys.argv[1])
    levels = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    plans = [plan(level) for level in range(levels)]
    display = ":%d" % (90 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "420x900x24"], stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = display
    time.sleep(1.0)
    data = tempfile.mkdtemp(prefix="squish-record-")
    game = subprocess.Popen([PROGRAM, "play", "--size", "%dx%d" % (WIDTH, HEIGHT), "--data", data, "--record", out],
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(3.0)  # the start screen fades in
        for heights in plans:
            play_level(heights)
            time.sleep(6.5)  # the result screen opens and counts its gems before its button takes a tap
            xdo("mousemove", *NEXT, "click", 1)  # CLAIM X3: the five seconds' video
            time.sleep(6.5)
            xdo("mousemove", *NEXT, "click", 1)  # NEXT
            time.sleep(2.6)  # an advert may come up; its close button after 2 s
            xdo("mousemove", *AD_CLOSE, "click", 1)
            time.sleep(1.5)
    finally:
        game.send_signal(signal.SIGTERM)
        game.wait(timeout=30)
        xvfb.terminate()
    print(open(out).read().count("\"digest\""), "digest lines in", out)


if __name__ == "__main__":
    main()
