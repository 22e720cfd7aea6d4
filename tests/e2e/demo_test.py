"""The sprite demo as a whole program: its window, and the key that ends it."""

from displaytest import DisplayTestCase
from programs import WINE_BUILD, built, only_on_linux


def demo():
    if WINE_BUILD:
        return built("SPRITE_DEMO_EXE", "../build-windows/bin/sprite-demo.exe")
    return built("SPRITE_DEMO", "bin/sprite-demo")


class DemoTest(DisplayTestCase):
    def test_shows_its_window_of_its_client_size_and_escape_ends_it(self):
        self.exe = demo()
        program = self.start()
        window = self.wait_window("modSPRITE demo", program=program)
        info = self.window_info(window)
        # Under Wine the X window holds the frame Wine draws: thin borders and the caption.
        frame = (6, 25) if WINE_BUILD else (0, 0)
        self.assertEqual((info["width"], info["height"]), (684 + frame[0], 448 + frame[1]))
        self.focus(window)
        self.key("Escape")
        self.assertExits(program, 0)

    @only_on_linux("a Windows program has no display to open")
    def test_without_a_display_it_says_so_under_its_own_name(self):
        self.exe = demo()
        program = self.start(env={"DISPLAY": None})
        self.assertExits(program, 1)
        self.assertEqual(program.stderr().strip(), "sprite-demo: cannot open display: DISPLAY is not set")
