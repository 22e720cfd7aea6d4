"""Sound from memory, heard for real: the playwave driver plays tones into a private
PulseAudio server's null sink, and the sink's monitor is recorded and analysed."""

import array
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import wine
from poll import poll
from programs import WINE_BUILD, built

RATE = 44100
WINDOW = RATE // 25  # 40 ms: long enough to measure a tone, short enough to place it
SILENT = 1000        # peak below this is silence; the tones peak near 16384
GAP = 64             # this many samples in a row below SILENT, 1.5 ms, are no tone: a tone's
                     # crossings of zero are a sample or two


def driver():
    if WINE_BUILD:
        return built("PLAYWAVE_EXE", "../build-windows/tests/playwave.exe")
    return built("PLAYWAVE", "tests/playwave")


def command(*args):
    """The driver with args; under Wine, in the build's prefix, whose server the run keeps up."""
    return [wine.WINE, driver(), *args] if WINE_BUILD else [driver(), *args]


def client_env(home, server):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PULSE_") and k != "QT_QPA_PLATFORM"}
    if WINE_BUILD:
        env = wine.environment(wine.main_prefix(WINE_BUILD), {k: v for k, v in env.items() if k != "DISPLAY"})
    env.update(XDG_RUNTIME_DIR=home, PULSE_SERVER=server)
    if not WINE_BUILD:
        env["HOME"] = home
    return env


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def frequency(window):
    """The tone's frequency in a window, None for silence. Rising edges are taken with some
    hysteresis so that quantisation noise around zero adds none; a pure tone meets the
    threshold at the same phase each cycle, so their spacing is one period."""
    peak = max(map(abs, window))
    if peak < SILENT:
        return None
    threshold = peak / 4
    edges, low = [], False
    for i, x in enumerate(window):
        if x < -threshold:
            low = True
        elif x > threshold and low:
            edges.append(i)
            low = False
    if len(edges) < 3:
        return 0.0
    return (len(edges) - 1) * RATE / (edges[-1] - edges[0])


def longest_sound(window):
    """The longest stretch of the window between silences of GAP samples or more, and whether
    there was such a silence: where a tone starts or stops, or where the player dropped out."""
    best, start, quiet, gapped = (0, 0), 0, 0, False
    for i, x in enumerate(window):
        quiet = quiet + 1 if abs(x) < SILENT else 0
        if quiet == GAP:
            gapped = True
            end = i - GAP + 1
            best = max(best, (start, end), key=lambda r: r[1] - r[0])
        if quiet >= GAP:
            start = i + 1
    best = max(best, (start, len(window)), key=lambda r: r[1] - r[0])
    return window[best[0]:best[1]], gapped


def labels(samples, tones):
    """Each window as the index of the tone it holds, "-" for silence or "?" for anything else; a
    window with a silence in it is judged by its longest sound, "x" when that is too short or
    neither tone."""
    out = []
    for start in range(0, len(samples) - WINDOW + 1, WINDOW):
        sound, gapped = longest_sound(samples[start:start + WINDOW])
        f = frequency(sound) if len(sound) >= WINDOW // 5 else None
        tone = next((i for i, t in enumerate(tones) if f and abs(f - t) <= 0.05 * t), None)
        if tone is not None:
            out.append(tone)
        elif gapped:
            out.append("-" if max(map(abs, sound), default=0) < SILENT else "x")
        else:
            out.append("-" if f is None else "?")
    return out


def windows(seconds):
    return seconds * RATE / WINDOW


class PlaybackTest(unittest.TestCase):
    """One server and one recording for the class; each run of the driver takes its stretch."""

    @classmethod
    def setUpClass(cls):
        cls.exe = driver()
        missing = [tool for tool in ("pulseaudio", "pactl", "parec") if not shutil.which(tool)]
        if missing:
            raise unittest.SkipTest(f"no {', '.join(missing)}: ./x test installs pulseaudio and pulseaudio-utils")
        cls.dir = tempfile.mkdtemp(prefix="snowsaver-sound-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, ignore_errors=True)
        cls.env = client_env(cls.dir, f"unix:{cls.dir}/native")
        log_path = os.path.join(cls.dir, "pulseaudio.log")
        with open(log_path, "wb") as log:
            server = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                 "--disallow-exit", "--use-pid-file=no",
                 "-L", f"module-native-protocol-unix socket={cls.dir}/native auth-anonymous=1",
                 "-L", "module-null-sink sink_name=nul", "-L", "module-always-sink"],
                env=cls.env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        cls.addClassCleanup(stop, server)

        def answers():
            return server.poll() is not None or subprocess.run(
                ["pactl", "info"], env=cls.env, capture_output=True, timeout=10).returncode == 0
        if not poll(answers, 10) or server.poll() is not None:
            with open(log_path, encoding="utf-8", errors="replace") as f:
                raise unittest.SkipTest(f"pulseaudio did not start: {f.read()[-2000:]}")

        cls.recording = os.path.join(cls.dir, "monitor.raw")
        cls.recorder_err = os.path.join(cls.dir, "parec.txt")
        with open(cls.recorder_err, "wb") as err:
            recorder = subprocess.Popen(
                ["parec", "--latency-msec=20", "-d", "nul.monitor", "--raw", "--format=s16le",
                 "--channels=1", f"--rate={RATE}", cls.recording],
                env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                start_new_session=True)
        cls.addClassCleanup(stop, recorder)
        # An idle null sink sleeps in long blocks; its first data comes a couple of seconds late.
        if not poll(lambda: cls.recorded() > 0 or recorder.poll() is not None, 10) or recorder.poll() is not None:
            with open(cls.recorder_err, encoding="utf-8", errors="replace") as f:
                raise RuntimeError(f"the monitor gives no data: {f.read()}")

    @classmethod
    def recorded(cls):
        try:
            return os.path.getsize(cls.recording) // 2 * 2
        except FileNotFoundError:
            return 0

    def play(self, *args):
        """Runs the driver; its result and what the sink played meanwhile, as 16-bit samples."""
        start = self.recorded()
        slots = sum(float(a.split(":")[1]) for a in args)
        result = subprocess.run(command(*args), env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=slots + 20)
        # The monitor runs in real time: what the server still held is in once this much more is.
        end = self.recorded() + int(0.3 * RATE) * 2
        self.assertTrue(poll(lambda: self.recorded() >= end, 5), "the recording stopped growing")
        with open(self.recording, "rb") as f:
            f.seek(start)
            samples = array.array("h")
            samples.frombytes(f.read(end - start))
        self.assertEqual(result.stdout.count("started"), len(args),
                         f"exit {result.returncode}; stdout {result.stdout!r}; stderr {result.stderr!r}")
        return result, samples

    def test_a_new_sound_replaces_the_one_playing(self):
        # The first tone would go on for 3 s; the second starts 0.8 s in.
        result, samples = self.play("440:0.8:pcm16:3", "880:0.8")
        seen = labels(samples, (440, 880))
        trace = "".join(map(str, seen))
        first = [i for i, label in enumerate(seen) if label == 0]
        second = [i for i, label in enumerate(seen) if label == 1]
        # Judged by what a dropout of the system's player cannot make: where each tone is heard
        # from and to, which one is heard after the switch, and a window that is all sound and
        # holds neither tone or both. A dropout only takes windows away from a tone.
        self.assertTrue(first and second, f"a tone is missing: {trace}")
        self.assertGreaterEqual(first[-1] - first[0] + 1, 0.7 * windows(0.8), f"440 Hz too short: {trace}")
        self.assertGreaterEqual(second[-1] - second[0] + 1, 0.7 * windows(0.8), f"880 Hz too short: {trace}")
        self.assertLess(first[-1], second[0], f"440 Hz after the switch: {trace}")
        # Cut off at the switch, and not resumed once the second one ended.
        self.assertLessEqual(first[-1] - first[0] + 1, windows(0.8 + 0.2), f"the first tone played on: {trace}")
        self.assertEqual(set(seen[second[-1] + 2:]), {"-"}, f"sound after the second tone: {trace}")
        self.assertLessEqual(seen.count("?"), 2, f"neither tone, or both at once: {trace}")

    def test_every_wave_encoding_plays_at_its_pitch(self):
        # One run, each encoding at a pitch of its own, so each can be found in the recording.
        table = [("pcm8", 300), ("pcm24", 420), ("pcm32", 588), ("float", 823),
                 ("ulaw", 1152), ("alaw", 1613), ("imaadpcm", 2259)]
        if WINE_BUILD:
            # The system's player: what Windows plays without a codec of its own.
            table = [("pcm8", 300), ("pcm16", 588), ("float", 1152)]
        result, samples = self.play(*(f"{f}:0.4:{name}" for name, f in table))
        seen = labels(samples, [f for _, f in table])
        trace = "".join(map(str, seen))
        places = []
        for i, (name, f) in enumerate(table):
            with self.subTest(encoding=name):
                held = [w for w, label in enumerate(seen) if label == i]
                self.assertGreaterEqual(len(held), 0.6 * windows(0.4), f"{f} Hz heard too briefly: {trace}")
                places.append(sorted(held)[len(held) // 2])
        if len(places) == len(table):
            self.assertEqual(places, sorted(places), f"out of order: {trace}")

    def test_ending_while_a_sound_plays_exits_cleanly(self):
        # Mid-sound, and just as the sound ends while its player is being let go.
        for arg in ("440:0.3:pcm16:3", "440:0.3"):
            with self.subTest(arg=arg):
                result, _ = self.play(arg)
                self.assertEqual(result.returncode, 0, f"stderr: {result.stderr!r}")

    def test_a_burst_of_long_sounds_keeps_one_decoder_and_little_memory_and_plays_the_last(self):
        if WINE_BUILD:
            self.skipTest("the system's player takes no GSM")
        # 50 calls a second, each of a 2 MiB GSM image: four minutes of sound, 20 MiB decoded.
        image = 2 << 20
        # ASan holds freed blocks back, 256 MB of them by default, which would read as growth.
        self.env = {**self.env, "ASAN_OPTIONS": ":".join(filter(None, [self.env.get("ASAN_OPTIONS"),
                                                                       "quarantine_size_mb=1"]))}
        result, samples = self.play(*["440:0.02:gsm:240"] * 50, "880:1:gsm:240")
        usage = [{k: int(v) for k, v in re.findall(r"(Threads|VmRSS):(\d+)", line)}
                 for line in result.stdout.splitlines()]
        first, after = usage[0], usage[-1]
        threads = max(u["Threads"] for u in usage)
        grown = max(u["VmRSS"] for u in usage) - first["VmRSS"]
        # The toolkit's and the sound server's threads were there at the first call; a decoder
        # more, not one for each call.
        self.assertLessEqual(threads, first["Threads"] + 2, result.stdout)
        # The images and their decoding ahead, not what they decode to: a few images' worth.
        self.assertLess(grown * 1024, 16 * image, result.stdout)
        self.assertLess((after["VmRSS"] - first["VmRSS"]) * 1024, 16 * image, result.stdout)
        seen = labels(samples, (440, 880))
        trace = "".join(map(str, seen))
        self.assertGreaterEqual(seen.count(1), 0.7 * windows(1), f"the last sound did not play: {trace}")
        self.assertNotIn(0, seen[seen.index(1):], f"an older sound played after the last: {trace}")

    def test_a_header_that_claims_more_than_the_image_holds_is_refused_and_silent(self):
        result, samples = self.play("440:0.5:lying", "880:0.8")
        seen = labels(samples, (440, 880))
        trace = "".join(map(str, seen))
        self.assertEqual(result.returncode, 0, f"stderr: {result.stderr!r}")
        self.assertNotIn(0, seen, f"the lying image played: {trace}")
        self.assertGreaterEqual(seen.count(1), 0.7 * windows(0.8), f"the sound after it did not: {trace}")


class NoServerTest(unittest.TestCase):
    def test_without_a_sound_server_it_plays_nothing_and_goes_on(self):
        home = tempfile.mkdtemp(prefix="snowsaver-nosound-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        env = client_env(home, f"unix:{home}/no-such-socket")
        result = subprocess.run(command("440:0.3", "880:0.3:float"), env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 0, f"stderr: {result.stderr!r}")
        self.assertEqual(result.stdout.count("started"), 2, result.stdout)


if __name__ == "__main__":
    unittest.main()
