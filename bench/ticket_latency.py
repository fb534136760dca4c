#!/usr/bin/env python3
"""How long a called ticket number takes from its commit to the real panel's window.

    bench/ticket_latency.py [--build DIR] [--live-samples N] [--default-samples N]
                            [--default-1000-samples N]

Starts a Firebird server of its own on loopback (tools/test-firebird-server.sh,
state under DIR/bench-ticket-server), a virtual X server, and the real panel
built in DIR (default: build) on a demo database of 30 and of 1,000 list rows,
once with the default [display] settings and once with ticket = live. Each
sample commits a new number with `painel-db senha` at a random moment of the
cycle that brings numbers to the window (a second live, the list's round by
default), then reads the window's pixels until the strip that holds the
number shows it; latency is from the moment painel-db reports the commit to
the first grab that shows the number. The rendering of each number is first
recorded from a live panel: the number is committed and the strip is taken
once it has changed and then stayed the same. Only figures are printed;
nothing here is a test.

Needs python3, Xvfb and libX11 (tools/install-deps.sh tests). Only the
processes it started are stopped, by their PID.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE = "REZEDUR VELMORANTE"
# Numbers the samples call in turn; consecutive ones always differ.
NUMBERS = list(range(101, 113))
# The strip of the window that holds "Senha:" and the number, in pixels from
# the window's corner. Nothing else is drawn there (checked before use).
STRIP = (0, 455, 640, 165)
POLL_SECONDS = 0.01

# Xlib's image structure, as the end-to-end tests' screen watcher reads it
# (no compiled copy left in the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from screen_watch import XImage  # noqa: E402


class Screen:
    """Reads a rectangle of a window straight from the X server."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)

    def grab(self, window, rect):
        x, y, w, h = rect
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.x.XGetImage(self.display, window, x, y, w, h, all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            return ctypes.string_at(image.contents.data, image.contents.bytes_per_line * h)
        finally:
            self.x.XDestroyImage(image)

    def close(self):
        self.x.XCloseDisplay(self.display)


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


class Bench:
    def __init__(self, opts):
        self.build = os.path.abspath(opts.build)
        self.painel = os.path.join(self.build, "painel")
        self.painel_db = os.path.join(self.build, "painel-db")
        for program in (self.painel, self.painel_db):
            if not os.access(program, os.X_OK):
                sys.exit(f"no {program}: build the painel and painel-db targets first")
        self.opts = opts
        self.work = tempfile.mkdtemp(prefix="painel-ticket-bench-")
        self.server_state = os.path.join(self.build, "bench-ticket-server")
        self.server_started = False
        self.xvfb = None
        self.panel = None
        self.screen = None
        self.references = {}

    # --- the services ------------------------------------------------------

    def start_server(self):
        script = os.path.join(ROOT, "tools", "test-firebird-server.sh")
        run([script, "start", self.server_state])
        self.server_started = True
        with open(os.path.join(self.server_state, "port")) as f:
            self.port = f.read().strip()
        with open(os.path.join(self.server_state, "sysdba.password")) as f:
            self.password = f.read().strip()

    def start_display(self):
        for number in range(60, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                    not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        self.display = f":{number}"
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.05)
        self.screen = Screen(self.display)

    def stop(self):
        self.stop_panel()
        if self.screen:
            self.screen.close()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.server_started:
            run([os.path.join(ROOT, "tools", "test-firebird-server.sh"), "stop",
                 self.server_state])

    # --- databases and settings --------------------------------------------

    def settings(self, name, live):
        path = os.path.join(self.work, f"{name}-{'live' if live else 'default'}.conf")
        database = f"inet://127.0.0.1:{self.port}/" + \
            os.path.join(self.server_state, "databases", name + ".fdb")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(f'[database]\npath = {database}\nuser_name = SYSDBA\n'
                    f'password = "{self.password}"\n')
            if live:
                f.write("[display]\nticket = live\n")
        return path, database

    def tool(self, config, *args):
        env = dict(os.environ, PAINEL_CONFIG=config)
        return run([self.painel_db, *args], env=env, cwd=self.work)

    def make_database(self, name, rows):
        config, database = self.settings(name, False)
        existing = os.path.join(self.server_state, "databases", name + ".fdb")
        if os.path.exists(existing):
            os.remove(existing)
        self.tool(config, "create", database)
        self.tool(config, "demo", database)
        count = int(self.tool(config, "sql", database,
                              "select count(*) from TBL_MEMBROS").split()[0])
        if rows > count:
            self.tool(config, "sql", database,
                      "execute block as declare i integer = 0; begin "
                      f"while (i < {rows - count}) do begin "
                      "insert into TBL_MEMBROS (MEM_CODIGO, MEM_NOME, MEM_ENDERECO, MEM_CIDADE, "
                      "MEM_UF, FREQUENTA) values (10000 + :i, 'Produto ' || :i, 'Marca', "
                      "'R$ 1,00', 'SP', 'False'); i = i + 1; end end")
        count = int(self.tool(config, "sql", database,
                              "select count(*) from TBL_MEMBROS").split()[0])
        assert count == rows, (count, rows)

    # --- the panel ----------------------------------------------------------

    def start_panel(self, config):
        env = dict(os.environ, DISPLAY=self.display, PAINEL_CONFIG=config,
                   QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=self.work)
        env.pop("WAYLAND_DISPLAY", None)
        self.panel = subprocess.Popen([self.painel], env=env, cwd=self.work,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", TITLE],
                                   env=dict(os.environ, DISPLAY=self.display),
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.window = int(found[0])
                time.sleep(3)  # shown, activated, the first refresh done
                return
            time.sleep(0.2)
        raise RuntimeError("the panel's window did not appear")

    def stop_panel(self):
        if self.panel:
            self.panel.send_signal(signal.SIGTERM)
            try:
                self.panel.wait(10)
            except subprocess.TimeoutExpired:
                self.panel.kill()
                self.panel.wait()
            self.panel = None

    def strip(self):
        return self.screen.grab(self.window, STRIP)

    def commit(self, config, database, number):
        """Commits the number; returns when painel-db has reported the commit."""
        env = dict(os.environ, PAINEL_CONFIG=config)
        process = subprocess.Popen([self.painel_db, "senha", database, str(number)], env=env,
                                   cwd=self.work, stdout=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        committed = time.monotonic()
        process.wait()
        if line.strip() != f"senha {number}":
            raise RuntimeError(f"painel-db said {line!r}")
        return committed

    # --- measuring ----------------------------------------------------------

    def record_numbers(self, config, database):
        """The strip as a live panel shows each number."""
        # A number none of the samples calls, so that the first one changes the strip.
        self.commit(config, database, NUMBERS[0] - 1)
        time.sleep(2.5)
        before = self.strip()
        end = time.monotonic() + 3
        while time.monotonic() < end:
            if self.strip() != before:
                raise RuntimeError("the number's strip changes without a commit")
            time.sleep(0.1)
        for number in NUMBERS:
            self.commit(config, database, number)
            deadline = time.monotonic() + 10
            while self.strip() == before:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{number} never showed")
                time.sleep(POLL_SECONDS)
            shown = self.strip()
            time.sleep(0.3)
            if self.strip() != shown:
                raise RuntimeError(f"the strip did not settle on {number}")
            if shown in self.references.values():
                raise RuntimeError(f"{number} looks like another number")
            self.references[number] = shown
            before = shown

    def measure(self, config, database, samples, period, limit):
        latencies = []
        current = None
        for number in NUMBERS:
            if self.strip() == self.references[number]:
                current = number
        cycle = [n for n in NUMBERS if n != current] + ([current] if current else [])
        for i in range(samples):
            number = cycle[i % len(cycle)]
            # Commits fall anywhere in the cycle that brings numbers to the
            # window: a second live, a list's round by default.
            time.sleep(random.uniform(0, period))
            committed = self.commit(config, database, number)
            wanted = self.references[number]
            while True:
                grabbed = self.strip()
                now = time.monotonic()
                if grabbed == wanted:
                    break
                if now - committed > limit:
                    raise RuntimeError(f"{number} not shown after {limit} s")
                time.sleep(POLL_SECONDS)
            latencies.append(now - committed)
            print(f"    {number}: {now - committed:.3f} s", flush=True)
        return latencies


def main():
    # Whatever ends the run, the panel, the display and the server it
    # started are stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, signal.default_int_handler)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--live-samples", type=int, default=30)
    parser.add_argument("--default-samples", type=int, default=10,
                        help="samples of the default with 30 rows")
    parser.add_argument("--default-1000-samples", type=int, default=3,
                        help="samples of the default with 1,000 rows (each waits up to 999 s)")
    opts = parser.parse_args()
    bench = Bench(opts)
    results = []
    try:
        bench.start_server()
        bench.start_display()
        bench.make_database("rows30", 30)
        bench.make_database("rows1000", 1000)
        runs = [("live", "rows30", 30, opts.live_samples),
                ("default", "rows30", 30, opts.default_samples),
                ("live", "rows1000", 1000, opts.live_samples),
                ("default", "rows1000", 1000, opts.default_1000_samples)]
        for mode, name, rows, samples in runs:
            if samples <= 0:
                continue
            config, database = bench.settings(name, mode == "live")
            print(f"{mode}, {rows} rows:", flush=True)
            bench.start_panel(config)
            if not bench.references:
                bench.record_numbers(config, database)
            period = 1 if mode == "live" else rows - 1
            latencies = bench.measure(config, database, samples, period, limit=rows + 30)
            bench.stop_panel()
            results.append((mode, rows, latencies))
    finally:
        bench.stop()
    print()
    print(f"{'ticket':8} {'rows':>5} {'samples':>7} {'median s':>9} {'worst s':>8}")
    for mode, rows, latencies in results:
        print(f"{mode:8} {rows:>5} {len(latencies):>7} {statistics.median(latencies):>9.3f} "
              f"{max(latencies):>8.3f}")


if __name__ == "__main__":
    main()
