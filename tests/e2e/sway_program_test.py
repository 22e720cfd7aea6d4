"""The program itself on sway, as an ordinary user: the display it takes, one copy per session,
native or through XWayland, its words when the compositor goes or never answers, its dialog, and a
start without the toolkit's Wayland plugin."""

import glob
import os
import select
import shutil
import signal
import socket
import subprocess
import threading
import unittest

from framework_test import alive
from pictures import only_snow, pixel_census
from poll import poll
from users import NEEDS_ROOT, as_root, give_to_unprivileged, root_available
from wayland import Sway, available
from waylandtest import ProgramOnSway, readmes_swayidle_line


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg"), "needs sway, grim and wtype")
class SessionTest(ProgramOnSway):
    """The saver, which display it takes, its lock, and its messages."""

    def test_the_compositor_is_taken_even_with_an_x_display_named(self):
        # An X display that is not there: on X11 the program could not start at all.
        env = self.desktop.env()
        env.update(DISPLAY=":97", XDG_SESSION_TYPE="x11")
        dialog = self.start(self.desktop, "/c", env=env)
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))

    def test_one_copy_per_compositor(self):
        first = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(first))
        second = self.start(self.desktop, "/s")
        self.assertEqual(second.wait(5), 0)
        self.assertEqual(self.stderr(second), "")
        # The same executable in another session runs.
        other = self.compositor()
        third = self.start(other, "/c")
        self.assertTrue(self.dialog_shown(other), self.stderr(third))
        self.assertIsNone(first.poll())

    def test_the_saver_covers_both_outputs_above_a_panel_and_a_focused_window_and_a_held_key_ends_nothing(self):
        sway = self.compositor_with_panel()
        terminal = subprocess.Popen(["weston-terminal"], env=sway.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (terminal.kill(), terminal.wait()))
        self.assertTrue(poll(lambda: "weston.wayland-terminal" in sway.tree(), 10), "no window")
        saver = self.start(sway, "/s")
        for output in ("HEADLESS-1", "HEADLESS-2"):
            census = poll(lambda: only_snow(pixel_census(sway.screenshot(output)[2])), 10)
            self.assertIsNotNone(census, f"{output}: {pixel_census(sway.screenshot(output)[2])} {self.stderr(saver)}")
        with open(f"/proc/{saver.pid}/maps") as f:
            self.assertNotIn("libqwayland", f.read(), "the toolkit on the compositor too")
        # Held past the toolkit's own repeat delay: a repeat it made up would end the saver.
        typing = subprocess.Popen(["wtype", "-P", "a", "-s", "1500", "-p", "a"], env=sway.env())
        self.addCleanup(typing.wait)
        self.assertIsNone(poll(lambda: saver.poll() is not None, 1.0), "ended while the key was held")
        self.assertEqual(saver.wait(5), 0, self.stderr(saver))

    def test_the_readmes_swayidle_line_starts_the_saver_when_idle_and_a_key_ends_it(self):
        watcher = readmes_swayidle_line(self, self.exe, 1, self.desktop.env())
        census = poll(lambda: only_snow(pixel_census(self.desktop.screenshot("HEADLESS-1")[2])), 10)
        self.assertIsNotNone(census, "no saver after a second of idle")
        self.assertEqual(len(alive(self.exe)), 1)
        self.desktop.run("wtype", "x")
        self.assertTrue(poll(lambda: not alive(self.exe), 5), "the saver still runs after a key")
        self.assertIsNone(watcher.poll())

    def test_a_second_saver_in_the_same_session_ends_silently(self):
        first = self.start(self.desktop, "/s")
        self.assertTrue(poll(lambda: pixel_census(self.desktop.screenshot("HEADLESS-1")[2])[1] > 0, 10))
        second = self.start(self.desktop, "/s")
        self.assertEqual(second.wait(5), 0)
        self.assertEqual(self.stderr(second), "")
        self.assertIsNone(first.poll())

    def test_a_compositor_that_goes_away_under_the_saver_ends_it_with_a_message(self):
        saver = self.start(self.desktop, "/s")
        self.assertTrue(poll(lambda: pixel_census(self.desktop.screenshot("HEADLESS-1")[2])[1] > 0, 10))
        self.desktop.kill()
        self.assertEqual(saver.wait(5), 1)
        self.assertIn("snowsaver: lost the connection to the display\n", self.stderr(saver))

    def test_a_compositor_that_goes_away_under_the_dialog_ends_it_with_a_message(self):
        dialog = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        self.desktop.kill()
        self.assertEqual(dialog.wait(5), 1)
        self.assertIn("snowsaver: lost the connection to the display\n", self.stderr(dialog))

    def test_the_dialog_reads_and_writes_the_mode_file(self):
        mode = os.path.join(self.work, "SnowMode.dat")
        with open(mode, "wb") as f:
            f.write(b"1")
        give_to_unprivileged(mode)
        dialog = self.start(self.desktop, "/c")
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        # The whole client area, under the compositor's own title bar.
        shown = self.dialog_node(self.desktop)["window_rect"]
        self.assertEqual(shown["width"], 375)
        self.assertEqual(shown["height"], 200)
        # Return is OK: the mode read, not the default 3, is written back in the file's own form.
        # Typed again until it lands: the window is in the tree a moment before it has the keys.
        poll(lambda: self.desktop.run("wtype", "-k", "Return") and dialog.poll() is not None or
             poll(lambda: dialog.poll() is not None, 0.3), 10)
        self.assertEqual(dialog.wait(5), 0, self.stderr(dialog))
        with open(mode, "rb") as f:
            self.assertEqual(f.read(), b" 1 \r\n")

    def test_no_compositor_and_no_x_display(self):
        env = self.desktop.env()
        env["WAYLAND_DISPLAY"] = "wayland-none"
        proc = self.start(self.desktop, "/s", env=env)
        self.assertEqual(proc.wait(5), 1)
        self.assertEqual(self.stderr(proc), "snowsaver: cannot open display\n")


@unittest.skipUnless(available("sway"), "needs sway")
class UnansweringCompositorTest(ProgramOnSway):
    """A start meets a socket that never answers or a display that refuses the toolkit: it says
    "cannot open display" and ends with status 1, within 3 s, and never hangs or aborts."""

    def program(self, socket, *args):
        env = self.desktop.env()
        env["WAYLAND_DISPLAY"] = socket
        return self.start(self.desktop, *args, env=env)

    def last_line(self, proc):
        """What the program said last: the toolkit may have spoken first."""
        return (self.stderr(proc).splitlines() or [""])[-1]

    def assertCannotOpen(self, socket):
        for args in (("/s",), ("/c",)):
            with self.subTest(args=args):
                proc = self.program(socket, *args)
                try:
                    status = proc.wait(6)
                except subprocess.TimeoutExpired:
                    self.fail(f"{args} still waits on {socket}")
                self.assertEqual((status, self.last_line(proc)), (1, "snowsaver: cannot open display"))

    def test_a_socket_whose_queue_is_full(self):
        path = os.path.join(self.work, "full")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(path)
        os.chmod(path, 0o777)   # anyone's, as a world-writable socket is
        listener.listen(0)
        while True:   # connects nobody accepts, until the queue takes no more
            waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(waiting.close)
            waiting.setblocking(False)
            try:
                waiting.connect(path)
            except BlockingIOError:
                break
        self.assertCannotOpen(path)

    def test_a_stopped_compositor(self):
        os.killpg(self.desktop.proc.pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.killpg(self.desktop.proc.pid, signal.SIGCONT))
        self.assertCannotOpen(self.desktop.socket)

    def test_a_compositor_that_answers_the_first_connection_and_refuses_the_next(self):
        path = os.path.join(self.work, "once")
        compositor = os.path.join(self.desktop.runtime, self.desktop.socket)

        def answer_once():
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(path)
            give_to_unprivileged(path)
            listener.listen(1)
            yield
            client, _ = listener.accept()
            listener.close()
            os.unlink(path)
            with client, socket.socket(socket.AF_UNIX) as upstream:
                upstream.connect(compositor)
                ends = {client: upstream, upstream: client}
                while True:
                    for end in select.select(list(ends), [], [], 10)[0]:
                        data = end.recv(65536)
                        if not data:
                            return
                        ends[end].sendall(data)

        for args in (("/c",), ("/s",)):
            with self.subTest(args=args):
                relay = answer_once()
                next(relay)
                thread = threading.Thread(target=lambda: next(relay, None), daemon=True)
                thread.start()
                proc = self.program(path, *args)
                self.assertEqual((proc.wait(10), self.last_line(proc)), (1, "snowsaver: cannot open display"))
                thread.join(10)


class ProgramOnSwayWithXWayland(ProgramOnSway):
    def compositor(self):
        sway = Sway(xwayland=True)
        self.addCleanup(sway.stop)
        return sway

    def through_xwayland(self):
        """The environment of a copy that is an X11 client of the compositor's XWayland."""
        return {**self.desktop.env(), "DISPLAY": f":{self.desktop.x_display()}", "QT_QPA_PLATFORM": "xcb"}


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg", "Xwayland"), "needs sway, grim, wtype and XWayland")
class OneCopyPerSessionTest(ProgramOnSwayWithXWayland):
    def test_a_native_copy_and_one_through_xwayland_count_as_one(self):
        native, xwayland = self.desktop.env(), self.through_xwayland()
        for first, second in ((native, xwayland), (xwayland, native)):
            with self.subTest(first="native" if first is native else "through XWayland"):
                dialog = self.start(self.desktop, "/c", env=first)
                self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
                saver = self.start(self.desktop, "/s", env=second)
                self.assertEqual(saver.wait(5), 0)
                self.assertEqual(self.stderr(saver), "")
                self.assertIsNone(dialog.poll())
                os.killpg(dialog.pid, signal.SIGKILL)
                dialog.wait()
                self.assertTrue(poll(lambda: not self.dialog_node(self.desktop), 10))


@unittest.skipUnless(available("sway", "grim", "wtype", "swaymsg", "Xwayland"), "needs sway, grim, wtype and XWayland")
@unittest.skipUnless(root_available(), f"hiding the toolkit's Wayland plugin {NEEDS_ROOT}")
class WithoutTheToolkitsWaylandPluginTest(ProgramOnSwayWithXWayland):
    """The toolkit's Wayland platform is a package of its own, which a user may lack: the saver needs
    none of it, and the dialog goes to XWayland where there is one."""

    def setUp(self):
        super().setUp()
        platforms = glob.glob("/usr/lib/*/qt6/plugins/platforms")
        self.assertEqual(len(platforms), 1, platforms)
        kept = os.path.join(self.work, "platforms")
        os.mkdir(kept)
        for name in os.listdir(platforms[0]):
            if not name.startswith("libqwayland"):
                shutil.copy(os.path.join(platforms[0], name), kept)
        os.chmod(self.work, 0o755)
        me = [] if os.getuid() == 0 else ["setpriv", f"--reuid={os.getuid()}", f"--regid={os.getgid()}",
                                          "--clear-groups"]
        script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        self.hidden = lambda env: lambda command: as_root(
            ["unshare", "-m", "sh", "-c", script, "sh", kept, platforms[0], *me, *command], env)

    def start_hidden(self, *args, env):
        return self.start(self.desktop, *args, env=env, wrap=self.hidden(env))

    def test_the_saver_runs_and_the_dialog_takes_xwayland_or_says_there_is_no_display(self):
        saver = self.start_hidden("/s", env=self.desktop.env())
        census = poll(lambda: only_snow(pixel_census(self.desktop.screenshot("HEADLESS-1")[2])), 10)
        self.assertIsNotNone(census, self.stderr(saver))
        self.desktop.run("wtype", "x")
        self.assertEqual(saver.wait(5), 0, self.stderr(saver))

        alone = self.start_hidden("/c", env=self.desktop.env())
        self.assertEqual(alone.wait(10), 1)
        self.assertEqual(self.stderr(alone), "snowsaver: cannot open display\n")

        env = {**self.through_xwayland(), "QT_QPA_PLATFORM": ""}
        dialog = self.start_hidden("/c", env=env)
        self.assertTrue(self.dialog_shown(self.desktop), self.stderr(dialog))
        self.assertEqual(self.dialog_node(self.desktop)["shell"], "xwayland")


if __name__ == "__main__":
    unittest.main()
