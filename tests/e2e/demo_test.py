"""The sprite demo as a whole program: its window, and the key that ends it."""

from harness import WINE_BUILD, DisplayTestCase, built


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
