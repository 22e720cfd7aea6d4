import os
import time

from harness import DisplayTestCase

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
