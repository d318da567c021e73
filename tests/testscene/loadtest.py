#!/usr/bin/env python3
"""Load run of the networked test scene over loopback, in separate processes, bounded in time.

A headless server and 8 headless clients; each client stands somewhere else and spawns a box every
0.5 s for 30 s while the fifty characters walk. Ten seconds in, a ninth client (kelo-testscene-flood)
sends 1,000 "SpawnBox" events within a second, one in five malformed. Once everything is at rest
each process writes its scene; every client's boxes must match the server's (count, and positions
within a tolerance), the eight clients' 480 boxes must all be there, and the flood must have got no
more than its rate allows. Prints the server's CPU use and the bytes it sent per client per second.

    tests/testscene/loadtest.py [BUILD_BIN_DIR]      (default build/bin)

Exit code 0 when every client matches, 1 otherwise. Takes about a minute.
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

FPS = 60  # headless runs without --dt cap at 60: real time
CLIENTS = 8
SPAWN_SECONDS = 30
SPAWN_EVERY_FRAMES = 30
SETTLE_SECONDS = 12
TOLERANCE = 0.1
FLOOD_EVENTS = 1000
FLOOD_AT_SECONDS = 10
# What the server lets one client spawn: a burst of 8, then 4 a second over the flood's two seconds.
FLOOD_MAX_BOXES = 8 + 4 * 3


def boxes(path):
    """Positions of the spawned boxes: unnamed top-level nodes with a body that has mass."""
    root = ET.parse(path).getroot()
    out = []
    for node in root.findall("node"):
        attrs = {a.get("name"): a.get("value") for a in node.findall("attribute")}
        if attrs.get("Name", "") != "":
            continue
        mass = 0.0
        for comp in node.findall("component"):
            for a in comp.findall("attribute"):
                if a.get("name") == "Mass":
                    mass = float(a.get("value"))
        if mass > 0.0:
            out.append(tuple(float(v) for v in attrs["Position"].split()))
    return out


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
    exe = os.path.join(bin_dir, "kelo-testscene")
    work = tempfile.mkdtemp(prefix="kelo-testscene-load-")
    client_frames = (SPAWN_SECONDS + SETTLE_SECONDS) * FPS + 120
    server_frames = client_frames + 4 * FPS

    server_log = open(os.path.join(work, "server.log"), "w")
    server = subprocess.Popen([exe, "-server", "--headless", "--frames", str(server_frames), "--dump-scene",
                               os.path.join(work, "server.xml")], cwd=bin_dir, stdout=server_log,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    time.sleep(1.0)
    clients = []
    for i in range(CLIENTS):
        script = os.path.join(work, "client%d.txt" % i)
        with open(script, "w") as f:
            # Each client stands elsewhere (strafing i units), facing along +Z.
            if i:
                f.write("0 keydown D\n%d keyup D\n" % (6 * i))
            for frame in range(120, 120 + SPAWN_SECONDS * FPS, SPAWN_EVERY_FRAMES):
                f.write("%d click LEFT\n" % frame)
        log = open(os.path.join(work, "client%d.log" % i), "w")
        clients.append(subprocess.Popen([exe, "-address", "127.0.0.1", "-username", "Bot%d" % i, "--headless",
                                         "--frames", str(client_frames), "--input", script, "--dump-scene",
                                         os.path.join(work, "client%d.xml" % i)], cwd=bin_dir, stdout=log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
    time.sleep(FLOOD_AT_SECONDS)
    flood = subprocess.run([os.path.join(bin_dir, "kelo-testscene-flood"), "1234", str(FLOOD_EVENTS)],
                           capture_output=True, text=True, timeout=30)
    print("flood: exit %d, %s" % (flood.returncode, (flood.stdout + flood.stderr).strip()))
    deadline = time.time() + client_frames / FPS + 60
    for c in clients:
        c.wait(timeout=max(1, deadline - time.time()))
    started = time.time()
    _, status, usage = os.wait4(server.pid, 0)
    server.returncode = os.waitstatus_to_exitcode(status)
    server_log.close()

    ok = server.returncode == 0 and all(c.returncode == 0 for c in clients) and flood.returncode == 0
    reference = boxes(os.path.join(work, "server.xml"))
    # The flood spawns far from the others' piles.
    flooded = [p for p in reference if p[0] < -30.0 and p[2] < -30.0]
    print("server: exit %d, %d boxes: %d of the eight clients, %d of the flood (at most %d allowed)" %
          (server.returncode, len(reference), len(reference) - len(flooded), len(flooded), FLOOD_MAX_BOXES))
    ok = ok and len(reference) - len(flooded) == CLIENTS * SPAWN_SECONDS * FPS // SPAWN_EVERY_FRAMES
    ok = ok and len(flooded) <= FLOOD_MAX_BOXES
    with open(os.path.join(work, "server.log")) as f:
        refused = sum("Refused SpawnBox" in line for line in f)
    print("server log: %d lines of refused SpawnBox (rate-limited)" % refused)
    ok = ok and refused > 0
    for i, c in enumerate(clients):
        mine = boxes(os.path.join(work, "client%d.xml" % i))
        worst = 0.0
        unmatched = 0
        for p in reference:
            d = min((math.dist(p, q) for q in mine), default=math.inf)
            worst = max(worst, d if d != math.inf else 0.0)
            unmatched += d > TOLERANCE
        match = len(mine) == len(reference) and unmatched == 0
        ok = ok and match
        print("client %d: exit %d, %d boxes, %d off by more than %.2f, worst %.4f%s" %
              (i, c.returncode, len(mine), unmatched, TOLERANCE, worst, "" if match else "  MISMATCH"))

    wall = server_frames / FPS
    cpu = usage.ru_utime + usage.ru_stime
    print("server CPU: %.1f s over %.0f s, %.0f%% of one core" % (cpu, wall, 100.0 * cpu / wall))
    rates = []
    with open(os.path.join(work, "server.log")) as f:
        for line in f:
            m = re.search(r"out ([0-9.]+) (B|KB|MB)/s", line)
            if m:
                scale = {"B": 1.0, "KB": 1024.0, "MB": 1024.0 * 1024.0}[m.group(2)]
                rates.append(float(m.group(1)) * scale)
    if rates:
        print("bytes sent per client per second: mean %.0f, max %.0f (%d statistics lines)" %
              (sum(rates) / len(rates), max(rates), len(rates)))
    print("logs and scenes in", work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
