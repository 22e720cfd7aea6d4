import os
import socket
import time

from harness import DisplayTestCase, only_on_linux, poll

SAVER, DIALOG = "Screen saver", "About."


class StartupTest(DisplayTestCase):
    def end(self, program, title, window):
        if title == SAVER:
            time.sleep(0.3)  # let it take its grabs before it is sent input
            self.key("a")
        else:
            self.focus(window)
            self.key("Return")
        self.assertExits(program, 0)

    def test_arguments_choose_the_window(self):
        cases = [
            (["/s"], SAVER),
            (["/S"], SAVER),
            ([], DIALOG),
            (["/c"], DIALOG),
            (["/C"], DIALOG),
            (["/c:1234"], DIALOG),
            (["/c", "1234"], DIALOG),
            (["/Cxyz"], DIALOG),
        ]
        for args, title in cases:
            with self.subTest(args=args):
                program = self.start(*args)
                window = self.wait_window(title, program=program)
                self.end(program, title, window)

    def test_any_other_argument_text_ends_at_once_without_a_window(self):
        cases = [["/s:"], ["/s1"], ["/S", "x"], ["/s", ""], ["s"], ["c"], ["/"], ["/x"],
                 ["/p", "1234"], ["/p 1234"], ["/a", "1234"], ["x/c"]]
        for args in cases:
            with self.subTest(args=args):
                self.x.watch_root()
                program = self.start(*args)
                self.assertExits(program, 0)
                self.assertEqual(self.x.mapped_windows(), [])
                self.assertFalse(os.path.exists(self.mode_path))

    def test_a_second_copy_ends_at_once_and_leaves_the_first_alone(self):
        for first_args, title in ((["/s"], SAVER), ([], DIALOG)):
            with self.subTest(first=first_args):
                if os.path.exists(self.mode_path):
                    os.remove(self.mode_path)
                first = self.start(*first_args)
                window = self.wait_window(title, program=first)
                self.x.watch_root()
                for args in (["/s"], [], ["/c"], ["/x"]):
                    second = self.start(*args)
                    self.assertExits(second, 0)
                self.assertEqual(self.x.mapped_windows(), [])
                self.assertTrue(first.running())
                self.assertEqual(self.visible_windows(title), [window])
                self.assertFalse(os.path.exists(self.mode_path))
                self.end(first, title, window)


# Binds each abstract name given, listening on it or not, and holds them until killed.
SQUATTER = """
import signal, socket, sys
held = []
for name in sys.argv[2:]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(b"\\0" + name.encode())
    if sys.argv[1] == "listen":
        s.listen(1)
    held.append(s)
signal.pause()
"""


def abstract_names(pid):
    """The abstract socket names the process has bound."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    names = set()
    with open("/proc/net/unix") as f:
        next(f)
        for line in f:
            fields = line.split()
            if len(fields) == 8 and fields[6] in inodes and fields[7].startswith("@"):
                names.add(fields[7][1:])
    return names


@only_on_linux("the lock of the Windows build is a mutex of the user's session")
class AnotherUsersHolderTest(DisplayTestCase):
    def squat(self, names, listen=True):
        if os.getuid() != 0:
            self.skipTest("a holder of another user is started by root")
        squatter = self.start(unprivileged=True, wrap=lambda _: [
            "python3", "-c", SQUATTER, "listen" if listen else "bind", *names])
        self.assertTrue(poll(lambda: abstract_names(squatter.proc.pid) == set(names)
                             or not squatter.running(), 10))
        self.assertTrue(squatter.running(), squatter.stderr())
        return squatter

    def saver_name(self):
        """The name a saver started alone holds."""
        saver = self.start("/s")
        self.wait_window(SAVER, program=saver)
        names = abstract_names(saver.proc.pid)
        saver.kill()
        self.assertEqual(len(names), 1, names)
        return names.pop()

    def assertTurnedAway(self, running, title, window):
        self.x.watch_root()
        for args in (["/s"], [], ["/c"]):
            self.assertExits(self.start(*args), 0)
        self.assertEqual(self.x.mapped_windows(), [])
        self.assertTrue(running.running())
        self.assertEqual(self.visible_windows(title), [window])

    def test_a_holder_of_another_user_neither_stops_a_start_nor_lets_a_second_copy_run(self):
        name = self.saver_name()
        for listens in (True, False):
            for args, title in ((["/s"], SAVER), (["/c"], DIALOG)):
                with self.subTest(listens=listens, args=args):
                    squatter = self.squat([name], listens)
                    first = self.start(*args)
                    try:
                        window = self.wait_window(title, program=first)
                        self.assertEqual(first.stderr(), "")
                        self.assertTurnedAway(first, title, window)
                        # Once the other user lets go, the name is free again, and a start that takes
                        # it still finds the copy that runs.
                        squatter.kill()
                        self.assertTurnedAway(first, title, window)
                    finally:
                        squatter.kill(), first.kill()

    def test_a_holder_of_every_name_tried_does_not_stop_the_saver(self):
        squatters = []
        for _ in range(10):
            saver = self.start("/s")
            self.wait_window(SAVER, program=saver)
            names = abstract_names(saver.proc.pid)
            saver.kill()
            if not names:
                break
            squatters.append(self.squat(names))
        else:
            self.fail("the names tried never run out")
        self.assertGreater(len(squatters), 1)

    def test_connections_to_the_name_by_anyone_do_not_fill_its_queue(self):
        name = self.saver_name()
        first = self.start("/s")
        window = self.wait_window(SAVER, program=first)
        with open("/proc/sys/net/core/somaxconn") as f:
            queue = int(f.read())

        def connected():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_NONBLOCK) as s:
                return s.connect_ex(b"\0" + name.encode()) == 0

        # More than the queue takes: each connection made must have been taken off it.
        for i in range(queue + 100):
            self.assertTrue(poll(connected, 5, interval=0.001), f"connection {i} found the queue full")
        self.assertTurnedAway(first, SAVER, window)
