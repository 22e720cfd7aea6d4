#!/usr/bin/env python3
"""The saver, and the hack in a framework's full-screen window, against xsnow as whole processes, each
on a fresh Xvfb: the CPU of the program and of its X server, its peak memory and, for the saver, its ticks counted from outside by DAMAGE; then how long
the saver takes from exec to its first picture, what the idle watch costs while it waits, and what
the sprite mask costs over a plain loop.
Prints one table, then the targets on the last line; exits 1 if any is missed.
"""

import argparse
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from pictures import pixel_census  # noqa: E402
from poll import poll  # noqa: E402
from xclient import DamageCounter, XClient  # noqa: E402
from xvfb import Xvfb  # noqa: E402
import wayland  # noqa: E402
import wine  # noqa: E402

FULL_HD, UHD = (1920, 1080), (3840, 2160)
MODE_5 = b" 5 \r\n"   # 20 35 20 0D 0A: 250 flakes
XSNOW = ["/usr/games/xsnow", "-root", "-nomenu", "-noconfig", "-flakecountmax", "250", "-snowflakes", "1000",
         "-nokeepsnow", "-noblowsnow", "-nosanta", "-notrees", "-showbirds", "0", "-nometeors", "-moon", "0",
         "-aurora", "0", "-stars", "0"]
MAP_NOTIFY = 19
SETTLED = 0.3          # seconds without drawing on the screen before a start is timed
TICKS, TICKS_SLACK = 64, 0.5


class Run:
    """Whatever this invocation started, so that every way out takes it all down."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="snowsaver-desktop-")
        self._live = []

    def keep(self, thing, stop):
        self._live.append((thing, stop))
        return thing

    @contextlib.contextmanager
    def scope(self):
        """Takes down, on the way out, whatever was started inside."""
        mark = len(self._live)
        try:
            yield
        finally:
            while len(self._live) > mark:
                thing, stop = self._live.pop()
                stop(thing)

    def drop(self, thing):
        for i, (kept, stop) in enumerate(self._live):
            if kept is thing:
                del self._live[i]
                stop(kept)
                return

    def close(self):
        while self._live:
            thing, stop = self._live.pop()
            try:
                stop(thing)
            except Exception:
                pass
        shutil.rmtree(self.work, ignore_errors=True)

    def folder(self, name):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.work)
        os.chmod(path, 0o700)
        return path

    def xvfb(self, size):
        return self.keep(Xvfb(*size), Xvfb.stop)

    def client(self, make):
        return self.keep(make(), XClient.close)

    def start(self, command, display, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("XAUTHORITY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "QT_QPA_PLATFORM")}
        # Where no session bus is named, xsnow's toolkit launches one for the display, and there its
        # accessibility bridge a bus of its own: both leave the program's session and would outlive
        # the run. An address that leads nowhere starts neither; a real bus is no part of the measure.
        env.update(DISPLAY=display.name, XDG_RUNTIME_DIR=self.folder("runtime"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/snowsaver-no-bus", **extra)
        err = open(os.path.join(self.folder("log"), "stderr"), "w+b")
        started = time.monotonic()
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                start_new_session=True)
        proc.log, proc.started = err, started
        return self.keep(proc, _kill)

    def saver_copy(self, exe):
        """A copy of its own each time, at mode 5: it reads its mode beside itself and locks its own file."""
        folder = self.folder("saver")
        copy = os.path.join(folder, "snowsaver")
        shutil.copy(exe, copy)
        os.chmod(copy, 0o755)
        with open(os.path.join(folder, "SnowMode.dat"), "wb") as f:
            f.write(MODE_5)
        return copy

    def saver(self, exe, display):
        return self.start([self.saver_copy(exe), "/s"], display, QT_QPA_PLATFORM="xcb")

    def xsnow(self, display):
        return self.start(XSNOW, display, HOME=self.folder("home"), GDK_BACKEND="x11")


def _kill(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait()
    proc.log.close()


def said(proc):
    proc.log.seek(0)
    return proc.log.read().decode(errors="replace").strip()[-2000:]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")   # utime + stime


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["VmHWM"].split()[0]) / 1024


def saver_window(run, args, display, timeout=10):
    """The saver started, and the window it maps."""
    watcher = run.client(lambda: XClient(display.number))
    watcher.watch_root()
    proc = run.saver(args.saver, display)
    windows = poll(lambda: watcher.mapped_windows() or proc.poll() is not None, timeout)
    run.drop(watcher)
    if not isinstance(windows, list):
        raise RuntimeError(f"the saver showed no window: {said(proc) or 'nothing said'}")
    return proc, windows[0]


def hack_window(run, args, display, size):
    """The hack started in a screen-sized window made as a framework makes one, and that window."""
    framework = run.client(lambda: XClient(display.number))
    window = framework.create_window(0, 0, *size)
    return run.start([args.hack, "-window-id", str(window), "--mode", "5"], display, QT_QPA_PLATFORM="xcb"), window


def measure(run, args, program, size):
    """One run: the program on a fresh Xvfb of that size, warmed up, then measured."""
    with run.scope():
        display = run.xvfb(size)
        if program == "saver":
            proc, window = saver_window(run, args, display)
        elif program == "hack":
            proc, window = hack_window(run, args, display, size)
        else:
            proc = run.xsnow(display)
            window = None   # it draws straight onto the root
        if args.uncounted:
            counter = None
            wait = lambda until: time.sleep(max(0.0, until - time.monotonic()))  # noqa: E731
        else:
            counter = run.client(lambda: DamageCounter(display.number, window))
            wait = counter.pump
        wait(time.monotonic() + args.warm_up)
        if counter:
            counter.restart()
        client0, server0, start = cpu_seconds(proc.pid), cpu_seconds(display.proc.pid), time.monotonic()
        wait(start + args.seconds)
        client1, server1, end = cpu_seconds(proc.pid), cpu_seconds(display.proc.pid), time.monotonic()
        if proc.poll() is not None:
            raise RuntimeError(f"{program} ended with status {proc.returncode}: {said(proc) or 'nothing said'}")
        result = {"client": (client1 - client0) / (end - start), "x": (server1 - server0) / (end - start),
                  "rss": peak_rss_mib(proc.pid)}
        result["both"] = result["client"] + result["x"]
        if counter:
            if not counter.count:
                raise RuntimeError(f"{program} drew nothing in {args.seconds:g} s")
            result["ticks"] = counter.count / (end - start)
            result["worst"] = counter.longest_gap
        return result


def pid_named(name, session):
    """The process of that name in the session: a compositor's XWayland is forked twice over."""
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)
            if fields[0].split("(", 1)[1] == name and int(fields[1].split()[3]) == session:
                return int(entry)
        except (OSError, ValueError, IndexError):
            continue
    raise RuntimeError(f"no {name} in session {session}")


# The Wayland layouts: name, outputs as (width, height, scale), and the targets of the native path,
# pair by pair against the saver through XWayland on the same sway, and of its peak memory.
WAYLAND_LAYOUTS = (
    ("1920×1080", ((1920, 1080, 1),), 0.5, 40),
    ("3840×2160", ((3840, 2160, 1),), 0.5, 96),
    ("1920×1080 + 2560×1440", ((1920, 1080, 1), (2560, 1440, 1)), 0.45, None),
    ("1920×1080 at scale 2", ((1920, 1080, 2),), 0.6, None),
)


def measure_wayland(run, args, path, layout):
    """One run on a fresh headless sway with the outputs of the layout: "native" the saver on its own
    surfaces, its ticks counted on the wire in a run of their own; "xwayland" the saver through
    XWayland, its ticks counted by DAMAGE."""
    with run.scope():
        sway = run.keep(wayland.Sway(layout=layout, xwayland=path == "xwayland"), wayland.Sway.stop)
        servers = [sway.proc.pid]
        if path == "native":
            proc = saver_on(run, args.saver, sway.env())
            if not poll(lambda: pixel_census(sway.screenshot("HEADLESS-1")[2])[1] > 0 or proc.poll() is not None, 10) \
                    or proc.poll() is not None:
                raise RuntimeError(f"the saver showed nothing on sway: {said(proc)}")
            counter, wait = None, lambda until: time.sleep(max(0.0, until - time.monotonic()))
        else:
            number = sway.x_display()
            display = type("Display", (), {"name": f":{number}", "number": number})
            proc, window = saver_window(run, args, display)
            servers.append(pid_named("Xwayland", sway.proc.pid))
            counter = run.client(lambda: DamageCounter(number, window))
            wait = counter.pump
        wait(time.monotonic() + args.warm_up)
        if counter:
            counter.restart()
        before, start = [cpu_seconds(p) for p in (proc.pid, *servers)], time.monotonic()
        wait(start + args.seconds)
        after, end = [cpu_seconds(p) for p in (proc.pid, *servers)], time.monotonic()
        if proc.poll() is not None:
            raise RuntimeError(f"{path} ended with status {proc.returncode}: {said(proc) or 'nothing said'}")
        cpu = [(b - a) / (end - start) for a, b in zip(before, after)]
        result = {"client": cpu[0], "compositor": cpu[1], "xwayland": sum(cpu[2:]), "rss": peak_rss_mib(proc.pid)}
        result["all"] = sum(cpu)
        result["ticks"] = counter.count / (end - start) if counter else native_ticks(run, args, layout)
        return result


def saver_on(run, exe, env, **extra):
    """The saver, a copy of its own at mode 5, on the compositor of that environment."""
    err = open(os.path.join(run.folder("log"), "stderr"), "w+b")
    proc = subprocess.Popen([run.saver_copy(exe), "/s"], env={**env, **extra}, stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                            start_new_session=True)
    proc.log = err
    return run.keep(proc, _kill)


def native_ticks(run, args, layout):
    """The native saver's ticks a second, on a sway of its own, counted on the wire: the commits of its
    busiest surface, as the Wayland library logs them (which costs too much to run beside the CPU
    figures)."""
    with run.scope():
        sway = run.keep(wayland.Sway(layout=layout), wayland.Sway.stop)
        proc = saver_on(run, args.saver, sway.env(), WAYLAND_DEBUG="client")
        time.sleep(args.warm_up)
        begin = os.path.getsize(proc.log.name)
        start = time.monotonic()
        time.sleep(args.seconds)
        end, last = time.monotonic(), os.path.getsize(proc.log.name)
        with open(proc.log.name, "rb") as f:
            f.seek(begin)
            text = f.read(last - begin).decode(errors="replace")
        commits = {}
        for line in text.splitlines():
            if line.endswith(".commit()") and "wl_surface@" in line:
                surface = line.split("wl_surface@", 1)[1].split(".", 1)[0]
                commits[surface] = commits.get(surface, 0) + 1
        if not commits:
            raise RuntimeError(f"the native saver committed nothing: {said(proc)[-300:]}")
        return max(commits.values()) / (end - start)


def wayland_report(run, args):
    say(f"{args.repeat} × (native, XWayland) on headless sway per layout, {args.warm_up:g} + {args.seconds:g} s each")
    rows, targets = [], []

    def row(name, values, digits, target="", met=None):
        span = f"{min(values):.{digits}f}–{max(values):.{digits}f}" if len(values) > 1 else ""
        rows.append((name, f"{statistics.median(values):.{digits}f}", span, str(len(values)), target,
                     "" if met is None else ("PASS" if met else "FAIL")))

    for name, layout, most_cost, most_rss in WAYLAND_LAYOUTS:
        runs = {"native": [], "xwayland": []}
        for i in range(args.repeat):
            for path in runs:
                say(f"  {path} at {name}, run {i + 1}")
                runs[path].append(measure_wayland(run, args, path, layout))
        pairs = [n["all"] / x["all"] for n, x in zip(runs["native"], runs["xwayland"])]
        cost = statistics.median(pairs)
        ticks = statistics.median(r["ticks"] for r in runs["native"])
        rss = statistics.median(r["rss"] for r in runs["native"])
        judged = {"cost": cost <= most_cost, "ticks": abs(ticks - TICKS) <= TICKS_SLACK,
                  "rss": None if most_rss is None else rss <= most_rss}
        targets += [(f"{name} native/XWayland", f"{cost:.2f}", judged["cost"]),
                    (f"{name} ticks", f"{ticks:.1f}", judged["ticks"])]
        if most_rss is not None:
            targets.append((f"{name} RSS", f"{rss:.1f} MiB", judged["rss"]))
        for path, label in (("native", f"native, {name}"), ("xwayland", f"through XWayland, {name}")):
            results, native = runs[path], path == "native"
            row(f"{label}: client CPU, of one core", [r["client"] for r in results], 3)
            row(f"{label}: compositor CPU", [r["compositor"] for r in results], 3)
            if not native:
                row(f"{label}: XWayland CPU", [r["xwayland"] for r in results], 3)
            row(f"{label}: all of it", [r["all"] for r in results], 3)
            rss_target = (f"≤ {most_rss}", judged["rss"]) if native and most_rss is not None else ()
            row(f"{label}: peak RSS, MiB", [r["rss"] for r in results], 1, *rss_target)
            row(f"{label}: ticks/s", [r["ticks"] for r in results], 2,
                *((f"{TICKS} ± {TICKS_SLACK}", judged["ticks"]) if native else ()))
        row(f"{name}: native / XWayland, all of it, pair by pair", pairs, 2, f"≤ {most_cost}", judged["cost"])
    print_table(("measure", "median", "min–max", "n", "target", ""), rows)
    print()
    print(" · ".join(f"{name} {value} {'PASS' if met else 'FAIL'}" for name, value, met in targets))
    return 0 if all(met for _, _, met in targets) else 1


def wineserver_pid(prefix):
    """The wine server that serves the prefix."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    raise RuntimeError(f"no wine server for {prefix}")


def measure_scr(run, args, size):
    """One run of the Windows build's saver under Wine, as measure() runs the saver: the client is
    the Windows process, and the wine server, which passes every call to the window system on, is
    counted beside the X server."""
    with run.scope():
        display = run.xvfb(size)
        place = os.path.join(wine.folder(args.windows), f"{os.getuid()}-display{display.number}")
        os.makedirs(place, exist_ok=True)
        prefix = wine.copy_prefix(wine.main_prefix(args.windows), os.path.join(place, "prefix"))
        extra = {"DISPLAY": display.name}
        wine.start_server(prefix, extra)
        run.keep(prefix, wine.stop_server)
        server = wineserver_pid(prefix)
        folder = run.folder("scr")
        copy = os.path.join(folder, "snowsaver.scr")
        shutil.copy(os.path.join(args.windows, "bin", "snowsaver.scr"), copy)
        with open(os.path.join(folder, "SnowMode.dat"), "wb") as f:
            f.write(MODE_5)
        watcher = run.client(lambda: XClient(display.number))
        watcher.watch_root()
        env = wine.environment(prefix, extra)
        proc = run.start([wine.WINE, copy, "/s"], display, **{k: v for k, v in env.items() if k.startswith("WINE") or k == "HOME"})
        windows = poll(lambda: watcher.mapped_windows() or proc.poll() is not None, 20)
        run.drop(watcher)
        if not isinstance(windows, list):
            raise RuntimeError(f"the .scr showed no window: {said(proc) or 'nothing said'}")
        counter = run.client(lambda: DamageCounter(display.number, windows[0]))
        counter.pump(time.monotonic() + args.warm_up)
        counter.restart()
        pids = (proc.pid, server, display.proc.pid)
        before, start = [cpu_seconds(p) for p in pids], time.monotonic()
        counter.pump(start + args.seconds)
        after, end = [cpu_seconds(p) for p in pids], time.monotonic()
        if proc.poll() is not None:
            raise RuntimeError(f"the .scr ended with status {proc.returncode}: {said(proc) or 'nothing said'}")
        client, wineserver, x = ((a - b) / (end - start) for a, b in zip(after, before))
        return {"client": client, "wineserver": wineserver, "x": x, "both": client + wineserver + x,
                "rss": peak_rss_mib(proc.pid), "ticks": counter.count / (end - start), "worst": counter.longest_gap}


def windows_report(run, args):
    """The Windows build's saver under Wine beside the Linux build's, both at 1920 × 1080."""
    runs = {"saver": [], "scr": []}
    say(f"{args.repeat} × (saver, .scr under Wine), {args.warm_up:g} + {args.seconds:g} s each")
    for i in range(args.repeat):
        say(f"  saver at 1920 × 1080, run {i + 1}")
        runs["saver"].append(measure(run, args, "saver", FULL_HD))
        say(f"  snowsaver.scr under Wine at 1920 × 1080, run {i + 1}")
        runs["scr"].append(measure_scr(run, args, FULL_HD))
    rows = []

    def row(name, values, digits):
        span = f"{min(values):.{digits}f}–{max(values):.{digits}f}" if len(values) > 1 else ""
        rows.append((name, f"{statistics.median(values):.{digits}f}", span, str(len(values))))

    for program, label in (("saver", "snowsaver (Linux, Qt)"), ("scr", "snowsaver.scr (Wine 8)")):
        results = runs[program]
        row(f"{label}: client CPU, of one core", [r["client"] for r in results], 3)
        if program == "scr":
            row(f"{label}: wine server CPU", [r["wineserver"] for r in results], 3)
        row(f"{label}: X server CPU", [r["x"] for r in results], 3)
        row(f"{label}: all of it", [r["both"] for r in results], 3)
        row(f"{label}: peak RSS, MiB", [r["rss"] for r in results], 1)
        row(f"{label}: ticks/s", [r["ticks"] for r in results], 2)
        row(f"{label}: worst interval, ms", [r["worst"] for r in results], 0)
    head = ("measure at 1920 × 1080", "median", "min–max", "n")
    print_table(head, rows)
    return 0


class ScreenWatch(DamageCounter):
    """The root's damage, which covers every window here, and the windows mapped on it, in the order
    they come. A window of the saver's has no background for the server to paint, so its first
    damage after mapping is its first picture."""

    def __init__(self, display_number):
        self.mapped_at = None   # the frame count when a window was last mapped
        super().__init__(display_number)
        self.watch_root()

    def _incoming(self, packet):
        if packet[0] & 0x7F == MAP_NOTIFY:
            self.mapped_at = self.count
        else:
            super()._incoming(packet)

    def settle(self, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            seen = self.count
            self.pump(time.monotonic() + SETTLED)
            if self.count == seen:
                break
        self.restart()
        self.mapped_at = None

    def first_picture(self):
        """When the first frame after a window's mapping came in, monotonic s."""
        if self.mapped_at is None or self.count <= self.mapped_at:
            return None
        return self.reports[len(self.reports) - self.count + self.mapped_at][1]


def starts(run, args):
    """Milliseconds from just before each exec to the saver's first picture on the screen."""
    times = []
    with run.scope():
        display = run.xvfb(FULL_HD)
        screen = run.client(lambda: ScreenWatch(display.number))
        for _ in range(args.starts):
            screen.settle()
            proc = run.saver(args.saver, display)
            deadline = proc.started + 10
            while screen.first_picture() is None and time.monotonic() < deadline and proc.poll() is None:
                screen.pump(min(deadline, time.monotonic() + 0.05))
            shown = screen.first_picture()
            if shown is None:
                raise RuntimeError(f"the saver showed nothing within 10 s: {said(proc) or 'nothing said'}")
            times.append((shown - proc.started) * 1000)
            run.drop(proc)
    return times


def context_switches(pid):
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


def idle_watch(run, args):
    """The idle watch waiting on an idle X server, with no session bus, for args.seconds: its CPU, its
    wake-ups (the times it was switched in) and its peak memory."""
    with run.scope():
        display = run.xvfb(FULL_HD)
        proc = run.start([args.idle, "--seconds", "32767", "--saver", "/bin/false"], display)
        time.sleep(1)
        if proc.poll() is not None:
            raise RuntimeError(f"the idle watch ended with status {proc.returncode}: {said(proc) or 'nothing said'}")
        cpu0, woken0, start = cpu_seconds(proc.pid), context_switches(proc.pid), time.monotonic()
        time.sleep(args.seconds)
        cpu1, woken1, end = cpu_seconds(proc.pid), context_switches(proc.pid), time.monotonic()
        return {"cpu": (cpu1 - cpu0) / (end - start), "wakeups": woken1 - woken0, "rss": peak_rss_mib(proc.pid)}


def mask_ratio(run, args):
    """BuildSpriteMask256 over PlainMaskLoop256, medians of their repetitions."""
    out = os.path.join(run.folder("mask"), "mask.json")
    # Its main hands the library a reporter of its own, so the JSON comes by --benchmark_out. The
    # two take turns at random, so that a machine that speeds up or slows down meanwhile does not
    # favour the one measured first.
    command = [args.sprite_bench, "--benchmark_filter=BuildSpriteMask256|PlainMaskLoop256",
               "--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
               "--benchmark_format=json",
               f"--benchmark_out={out}", "--benchmark_out_format=json"]
    env = dict(os.environ, XDG_RUNTIME_DIR=run.folder("runtime"))
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    if result.returncode != 0:
        raise RuntimeError(f"sprite_bench failed: {result.stderr.decode(errors='replace')[-2000:]}")
    with open(out) as f:
        medians = [b for b in json.load(f)["benchmarks"] if b.get("aggregate_name") == "median"]
    times = {b["run_name"]: b["real_time"] for b in medians}
    unit = "µs" if medians[0]["time_unit"] == "us" else medians[0]["time_unit"]
    return times["BuildSpriteMask256"] / times["PlainMaskLoop256"], times, unit


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    env = os.environ.get
    parser.add_argument("--saver", default=env("SNOWSAVER", os.path.join(REPO, "build", "bin", "snowsaver")),
                        help="the saver (SNOWSAVER, else build/bin/snowsaver)")
    parser.add_argument("--hack", default=env("SNOWSAVER_HACK", os.path.join(REPO, "build", "bin", "snowsaver-hack")),
                        help="the hack (SNOWSAVER_HACK, else build/bin/snowsaver-hack)")
    parser.add_argument("--idle", default=env("SNOWSAVER_IDLE", os.path.join(REPO, "build", "bin", "snowsaver-idle")),
                        help="the idle watch (SNOWSAVER_IDLE, else build/bin/snowsaver-idle)")
    parser.add_argument("--sprite-bench", default=env("SPRITE_BENCH", os.path.join(REPO, "build", "bench",
                                                                                  "sprite_bench")),
                        help="the sprite benchmarks (SPRITE_BENCH, else build/bench/sprite_bench)")
    parser.add_argument("--seconds", type=float, default=float(env("BENCH_SECONDS", "20")),
                        help="measured seconds per run (BENCH_SECONDS, else 20)")
    parser.add_argument("--warm-up", type=float, default=float(env("BENCH_WARM_UP", "4")),
                        help="seconds before measuring (BENCH_WARM_UP, else 4)")
    parser.add_argument("--repeat", type=int, default=int(env("BENCH_REPEAT", "3")),
                        help="runs of each program (BENCH_REPEAT, else 3)")
    parser.add_argument("--starts", type=int, default=11, help="timed starts of the saver (11)")
    parser.add_argument("--windows", metavar="BUILD",
                        help="instead: the Windows build's .scr under Wine beside the saver, from BUILD")
    parser.add_argument("--wayland", action="store_true",
                        help="instead: the saver native on headless sway against the same through XWayland, "
                             "at 1080p, 4K, two outputs and scale 2")
    parser.add_argument("--uncounted", action="store_true",
                        help="count no frames: to see what counting costs the X server")
    args = parser.parse_args()
    if args.repeat < 1 or args.starts < 1 or args.seconds <= 0:
        parser.error("--repeat and --starts take 1 or more, --seconds more than 0")
    needed = (args.saver,) if args.wayland else (args.saver, args.hack, args.idle, args.sprite_bench, XSNOW[0])
    for path in (args.saver,) if args.windows else needed:
        if not os.access(path, os.X_OK):
            parser.error(f"no program at {path}" + (" (apt-get install xsnow)" if path == XSNOW[0] else ""))

    # Ctrl-C even when started in the background, where it comes in ignored; the other ways to be
    # told to stop end the same way.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda signum, _: sys.exit(128 + signum))
    run = Run()
    try:
        if args.wayland:
            return wayland_report(run, args)
        return windows_report(run, args) if args.windows else report(run, args)
    finally:
        run.close()


def say(text):
    print(text, file=sys.stderr, flush=True)


def print_table(head, rows):
    """A Markdown table, its columns as wide as their widest cell."""
    widths = [max(len(r[i]) for r in [head, *rows]) for i in range(len(head))]
    line = lambda cells: "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"  # noqa: E731
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def report(run, args):
    runs = {"saver": [], "hack": [], "xsnow": [], "saver 4K": []}
    say(f"{args.repeat} × (saver, hack, xsnow, saver at 4K), {args.warm_up:g} + {args.seconds:g} s each; "
        f"then {args.starts} starts and the mask benchmark")
    # Round by round, so that each ratio compares runs minutes apart: a shared machine's speed drifts.
    for i in range(args.repeat):
        for program in ("saver", "hack", "xsnow"):
            say(f"  {program} at 1920 × 1080, run {i + 1}")
            runs[program].append(measure(run, args, program, FULL_HD))
        say(f"  saver at 3840 × 2160, run {i + 1}")
        runs["saver 4K"].append(measure(run, args, "saver", UHD))
    say(f"  {args.starts} starts")
    start_ms = starts(run, args)
    say(f"  the idle watch, waiting {args.seconds:g} s")
    waiting = idle_watch(run, args)
    say("  sprite_bench")
    mask, mask_medians, mask_unit = mask_ratio(run, args)

    def median(program, key):
        return statistics.median(r[key] for r in runs[program])

    pairs = [s["both"] / x["both"] for s, x in zip(runs["saver"], runs["xsnow"])]
    hack_pairs = [h["both"] / s["both"] for h, s in zip(runs["hack"], runs["saver"])]
    uhd_pairs = [u["both"] / s["both"] for u, s in zip(runs["saver 4K"], runs["saver"])]
    cost = statistics.median(pairs)
    uhd = statistics.median(uhd_pairs)
    rss = median("saver", "rss")
    start = statistics.median(start_ms)
    counted = not args.uncounted
    if counted:
        ticks, worst = median("saver", "ticks"), median("saver", "worst")
    # (name, value shown, met) for the last line; the table's rows name theirs by the same key.
    targets = {"cost": ("saver/xsnow", f"{cost:.2f}", cost <= 0.22),
               "4K": ("4K/1080p", f"{uhd:.2f}", uhd <= 1.4)}
    if counted:
        targets["ticks"] = ("ticks", f"{ticks:.1f}", abs(ticks - TICKS) <= TICKS_SLACK)
        hack_ticks = median("hack", "ticks")
        targets["hack ticks"] = ("hack ticks", f"{hack_ticks:.1f}", abs(hack_ticks - TICKS) <= TICKS_SLACK)
        targets["worst"] = ("worst", f"{worst:.0f} ms", worst <= 20)
    targets["rss"] = ("RSS", f"{rss:.1f} MiB", rss <= 18)
    targets["start"] = ("start", f"{start:.0f} ms", start <= 40)
    targets["mask"] = ("mask", f"{mask:.2f}", mask <= 3)
    targets["idle"] = ("idle watch", f"{waiting['cpu']:.4f}", waiting["cpu"] <= 0.001)

    rows = []

    def row(name, values, digits, target="", key=None):
        met = "" if key not in targets else ("PASS" if targets[key][2] else "FAIL")
        span = f"{min(values):.{digits}f}–{max(values):.{digits}f}" if len(values) > 1 else ""
        rows.append((name, f"{statistics.median(values):.{digits}f}", span, str(len(values)), target, met))

    labels = {"saver": "snowsaver 1920×1080", "hack": "snowsaver-hack 1920×1080", "xsnow": "xsnow 250 1920×1080",
              "saver 4K": "snowsaver 3840×2160"}
    for program, label in labels.items():
        results, judged = runs[program], program == "saver"
        tick_key = {"saver": "ticks", "hack": "hack ticks"}.get(program)
        row(f"{label}: client CPU, of one core", [r["client"] for r in results], 3)
        row(f"{label}: X server CPU", [r["x"] for r in results], 3)
        row(f"{label}: client + X", [r["both"] for r in results], 3)
        row(f"{label}: peak RSS, MiB", [r["rss"] for r in results], 1, *(("≤ 18", "rss") if judged else ()))
        if counted:
            frames = "frames/s on the root" if program == "xsnow" else "ticks/s"
            row(f"{label}: {frames}", [r["ticks"] for r in results], 2,
                *((f"{TICKS} ± {TICKS_SLACK}", tick_key) if tick_key else ()))
            row(f"{label}: worst interval, ms", [r["worst"] for r in results], 0, *(("≤ 20", "worst") if judged else ()))
    row("saver / xsnow, client + X, pair by pair", pairs, 2, "≤ 0.22", "cost")
    row("hack / saver, client + X, pair by pair", hack_pairs, 2)
    row("saver 4K / 1080p, client + X, pair by pair", uhd_pairs, 2, "≤ 1.4", "4K")
    row("exec to first picture on screen, ms", start_ms, 0, "≤ 40", "start")
    row(f"snowsaver-idle waiting {args.seconds:g} s: CPU, of one core", [waiting["cpu"]], 4, "≤ 0.001", "idle")
    row(f"snowsaver-idle waiting {args.seconds:g} s: wake-ups", [waiting["wakeups"]], 0)
    row("snowsaver-idle: peak RSS, MiB", [waiting["rss"]], 1)
    row(f"BuildSpriteMask256 / PlainMaskLoop256, of the medians "
        f"({mask_medians['BuildSpriteMask256']:.0f} / {mask_medians['PlainMaskLoop256']:.0f} {mask_unit})",
        [mask], 2, "≤ 3", "mask")

    head = ("measure", "median", "min–max", "n", "target", "")
    print_table(head, rows)
    print()
    print(" · ".join(f"{name} {value} {'PASS' if met else 'FAIL'}" for name, value, met in targets.values()))
    return 0 if all(met for _, _, met in targets.values()) else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
    except RuntimeError as e:
        sys.exit(f"desktop.py: {e}")
