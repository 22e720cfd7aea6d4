import os

from displaytest import DisplayTestCase
from programs import only_on_linux

SAVER, DIALOG = "Screen saver", "About."


class StartupTest(DisplayTestCase):
    def end(self, program, title, window):
        if title == SAVER:
            self.wait_grabs(program)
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
class HeldByTheDisplayTest(DisplayTestCase):
    """The single copy is held on the display itself, which admits only its own clients, not in a
    name that anyone on the machine could bind first, and that a network namespace would not share."""

    def test_the_copy_binds_no_name_another_user_could_take_first(self):
        for args, title in ((["/s"], SAVER), (["/c"], DIALOG)):
            with self.subTest(args=args):
                program = self.start(*args)
                self.wait_window(title, program=program)
                self.assertEqual(abstract_names(program.proc.pid), set())
                program.kill()

    def test_a_copy_in_another_network_namespace_counts_as_the_same_display(self):
        if os.getuid() != 0:
            self.skipTest("a network namespace is made by root")
        first = self.start("/c")
        window = self.wait_window(DIALOG, program=first)
        self.x.watch_root()
        for args in (["/s"], ["/c"]):
            second = self.start(*args, wrap=lambda command: ["unshare", "--net", *command])
            self.assertExits(second, 0)
            self.assertEqual(second.stderr(), "")
        self.assertEqual(self.x.mapped_windows(), [])
        self.assertEqual(self.visible_windows(DIALOG), [window])
        first.kill()
