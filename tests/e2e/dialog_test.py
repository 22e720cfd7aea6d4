import os
import shutil
import subprocess
import sys
import time
import unittest

from displaytest import DisplayTestCase
from programs import WINE_BUILD, installed_executable, only_on_linux
from users import NEEDS_ROOT, UNPRIVILEGED, as_root, give_to_unprivileged, root_available
from xvfb import SCREEN_H, SCREEN_W

WIDTH, HEIGHT = 375, 200


def line(mode):
    return b" %d \r\n" % mode


class DialogTestCase(DisplayTestCase):
    def open_dialog(self, *args, **kwargs):
        dialog = self.start(*args, **kwargs)
        window = self.wait_window("About.", program=dialog)
        self.focus(window)
        return dialog, window

    def client_origin(self, window):
        """Screen position of the dialog's client area. Under Wine the X window holds the frame
        that Wine draws itself: borders of equal width, and the caption above."""
        info = self.window_info(window)
        border = (info["width"] - WIDTH) // 2
        return info["x"] + border, info["y"] + info["height"] - HEIGHT - border

    def button_centre(self, window, index):
        """Screen position of option button index, from the dialog's fixed layout."""
        x, y = self.client_origin(window)
        # Frame1 at (8, 24), the buttons at (24 + 72 * index, 48) inside it, 17 x 25 pixels.
        return x + 8 + 24 + 72 * index + 6, y + 24 + 48 + 12

    def assertStoringFails(self, dialog, window, button):
        """Picks a button and closes the dialog: the message box comes, and dismissing it ends with 1."""
        self.click(*self.button_centre(window, button))
        self.x.send_delete_window(window)
        box = self.wait_window("snowsaver", program=dialog)
        self.assertKeepsRunning(dialog)
        self.focus(box)
        self.key("Return")
        self.assertExits(dialog, 1)


class DialogTest(DialogTestCase):
    def test_opens_centred_with_its_client_size(self):
        dialog, window = self.open_dialog()
        info = self.window_info(window)
        # Under Wine, AdjustWindowRectEx's frame of the caption and the thin border.
        self.assertEqual((info["width"], info["height"]), (WIDTH + 6, HEIGHT + 25) if WINE_BUILD else (WIDTH, HEIGHT))
        self.assertLessEqual(abs(info["x"] - (SCREEN_W - info["width"]) / 2), 0.5)
        self.assertLessEqual(abs(info["y"] - (SCREEN_H - info["height"]) / 2), 0.5)
        self.key("Return")
        self.assertExits(dialog, 0)

    def test_closing_unchanged_stores_the_shown_mode(self):
        cases = [
            ("no file", None, line(3)),
            *((f"mode {m}", line(m), line(m)) for m in range(1, 6)),
            ("bare digit without line end", b"5", line(5)),
            ("blank lines ahead", b"\r\n\r\n2", line(2)),
            ("only the first item", line(4) + line(1), line(4)),
            ("letters", b"abc", line(3)),
            ("zero", b" 0 \r\n", line(3)),
            ("above five", b"6", line(3)),
            ("empty file", b"", line(3)),
        ]
        for name, stored, expected in cases:
            with self.subTest(name):
                if stored is None:
                    if os.path.exists(self.mode_path):
                        os.remove(self.mode_path)
                else:
                    self.write_mode(stored)
                dialog, _ = self.open_dialog()
                self.key("Return")
                self.assertExits(dialog, 0)
                self.assertEqual(self.read_mode(), expected)
                self.assertEqual(sorted(os.listdir(self.folder)), ["SnowMode.dat", os.path.basename(self.exe)])

    def test_every_way_of_closing_stores_the_selection(self):
        cases = [
            ("Return on OK", 1, lambda window: self.key("Return")),
            ("space on OK", 4, lambda window: self.key("space")),
            ("close box", 5, lambda window: self.x.send_delete_window(window)),
        ]
        for name, mode, close in cases:
            with self.subTest(name):
                self.write_mode(line(mode))
                dialog, window = self.open_dialog()
                close(window)
                self.assertExits(dialog, 0)
                self.assertEqual(self.read_mode(), line(mode))

    def test_escape_does_nothing(self):
        dialog, window = self.open_dialog()
        self.key("Escape")
        self.assertKeepsRunning(dialog)
        self.assertEqual(self.visible_windows("About."), [window])
        self.assertFalse(os.path.exists(self.mode_path), "written before closing")
        self.key("Return")
        self.assertExits(dialog, 0)
        self.assertEqual(self.read_mode(), line(3))

    def test_clicking_a_button_selects_its_mode(self):
        for index in range(5):
            with self.subTest(button=index):
                self.write_mode(line((index + 2) % 5 + 1))
                dialog, window = self.open_dialog()
                self.click(*self.button_centre(window, index))
                self.x.send_delete_window(window)
                self.assertExits(dialog, 0)
                self.assertEqual(self.read_mode(), line(index + 1))

    def test_a_mode_file_of_100_mib_is_read_and_then_replaced(self):
        mib = 1 << 20
        cases = [
            ("the first line, then 100 MiB", line(4) + b"x" * (100 * mib), line(4)),
            ("100 MiB of digits: one item far above 255", b"7" * (100 * mib), line(3)),
            ("100 MiB of blank lines, then the item", b"\r\n" * (50 * mib) + b"2", line(2)),
        ]
        for name, stored, expected in cases:
            with self.subTest(name):
                self.write_mode(stored)
                started = time.monotonic()
                dialog, _ = self.open_dialog()
                print(f"\n{name}: the dialog showed after {time.monotonic() - started:.2f} s", file=sys.stderr)
                self.key("Return")
                self.assertExits(dialog, 0)
                self.assertEqual(self.read_mode(), expected)

    def test_carries_its_own_icon_in_two_sizes(self):
        dialog, window = self.open_dialog()
        data = self.x.property_cardinals(window, "_NET_WM_ICON")
        images = {}
        while data:
            width, height = data[0], data[1]
            self.assertGreaterEqual(len(data) - 2, width * height, "image cut short")
            images[width, height] = data[2:2 + width * height]
            data = data[2 + width * height:]
        self.assertEqual(sorted(images), [(16, 16), (32, 32)])
        for size, pixels in images.items():
            with self.subTest(size=size):
                alphas = {p >> 24 for p in pixels}
                self.assertEqual(alphas, {0, 255}, "wants opaque and transparent pixels, nothing between")
                opaque = {p & 0xFFFFFF for p in pixels if p >> 24 == 255}
                self.assertLessEqual(len(opaque), 16, "more colours than a 16-colour image holds")
        self.key("Return")
        self.assertExits(dialog, 0)

    def test_a_folder_with_a_japanese_name_holds_the_setting(self):
        folder = os.path.join(self.folder, "雪の 設定")
        os.mkdir(folder)
        self.exe = os.path.join(folder, os.path.basename(self.exe_source))
        shutil.copy(self.exe_source, self.exe)
        with open(os.path.join(folder, "SnowMode.dat"), "wb") as f:
            f.write(line(5))
        dialog, _ = self.open_dialog("/c:雪")
        self.key("Tab", "Left", "Tab", "Return")
        self.assertExits(dialog, 0)
        with open(os.path.join(folder, "SnowMode.dat"), "rb") as f:
            self.assertEqual(f.read(), line(4))

    def test_tab_reaches_the_option_group_and_back_to_ok(self):
        self.write_mode(line(1))
        dialog, _ = self.open_dialog()
        self.key("Tab", "Right", "Tab", "Return")
        self.assertExits(dialog, 0)
        self.assertEqual(self.read_mode(), line(2))


class WriteFailureTest(DialogTestCase):
    def test_a_failed_write_is_reported_and_leaves_the_old_file(self):
        cases = [
            ("read-only folder", 0o555, 0o666),
            ("read-only file", 0o777, 0o444),
        ]
        for name, folder_mode, file_mode in cases:
            with self.subTest(name):
                os.chmod(self.folder, 0o755)   # as the last case left it, its owner may not write it
                self.write_mode(line(1))
                os.chmod(self.mode_path, file_mode)
                os.chmod(self.folder, folder_mode)
                before = sorted(os.listdir(self.folder))

                dialog, window = self.open_dialog("/c", unprivileged=True)
                self.assertStoringFails(dialog, window, 4)

                if WINE_BUILD:
                    self.assertIn(self.mode_name, dialog.stderr())
                    self.assertGreater(len(dialog.stderr().strip()), len(self.mode_name), "no reason given")
                else:
                    # One sentence: the path once, then the reason.
                    self.assertEqual(dialog.stderr().strip(),
                                     f"snowsaver: cannot write file {self.mode_path}: permission denied")
                self.assertEqual(self.read_mode(), line(1))
                self.assertEqual(sorted(os.listdir(self.folder)), before)

    def test_a_mode_file_that_is_a_folder_is_reported_and_left_as_it_was(self):
        os.mkdir(self.mode_path)
        inside = os.path.join(self.mode_path, "kept")
        with open(inside, "wb") as f:
            f.write(line(2))

        dialog, window = self.open_dialog("/c")
        self.assertStoringFails(dialog, window, 4)

        if WINE_BUILD:
            # Windows says no more than "Access denied" of a folder in the way.
            self.assertIn(self.mode_name, dialog.stderr())
            self.assertIn("Access denied", dialog.stderr())
        else:
            self.assertEqual(dialog.stderr().strip(),
                             f"snowsaver: cannot write file {self.mode_path}: is a directory")
        self.assertTrue(os.path.isdir(self.mode_path))
        self.assertEqual(os.listdir(self.mode_path), ["kept"])
        with open(inside, "rb") as f:
            self.assertEqual(f.read(), line(2))
        self.assertEqual(sorted(os.listdir(self.folder)), ["SnowMode.dat", os.path.basename(self.exe)])

    @only_on_linux("the program runs from a private tmpfs, where Wine's prefix is not")
    @unittest.skipUnless(root_available(), f"a private tmpfs {NEEDS_ROOT}")
    def test_a_full_disk_is_reported_and_leaves_the_old_file(self):
        old = line(4)
        outside = os.path.dirname(self.folder)
        with open(os.path.join(outside, "before.dat"), "wb") as f:
            f.write(old)
        # Room for the program, its old file and a little filler; the filler then takes the rest.
        size_k = -(-os.path.getsize(self.exe_source) // 4096) * 4 + 64
        script = f"""
            set -e
            dir=$1 source=$2 out=$3; shift 3
            mount -t tmpfs -o size={size_k}k tmpfs "$dir"
            cp "$source" "$dir/snowsaver"
            cp "$out/before.dat" "$dir/SnowMode.dat"
            dd if=/dev/zero of="$dir/fill" bs=4k 2>/dev/null || true
            dd if=/dev/zero of="$dir/fill" bs=1 oflag=append conv=notrunc 2>/dev/null || true
            [ "$(stat -f -c %a "$dir")" = 0 ] || {{ echo "the tmpfs is not full" >&2; exit 99; }}
            set +e
            "$dir/snowsaver" "$@"
            status=$?
            cat "$dir/SnowMode.dat" > "$out/after.dat"
            ls -A "$dir" > "$out/listing"
            exit $status
        """

        def in_private_tmpfs(command):
            env = {k: v for k, v in self.env().items() if k != "XDG_RUNTIME_DIR"}
            return as_root(["unshare", "-m", "sh", "-c", script, "sh", self.folder, self.exe_source, outside,
                            *command[1:]], env)

        dialog, window = self.open_dialog("/c", wrap=in_private_tmpfs)
        self.assertStoringFails(dialog, window, 0)

        err = dialog.stderr()
        self.assertIn(self.mode_path, err)
        self.assertIn(f"cannot write file {self.mode_path}: no space left on device", err)
        with open(os.path.join(outside, "after.dat"), "rb") as f:
            self.assertEqual(f.read(), old)
        with open(os.path.join(outside, "listing")) as f:
            self.assertEqual(sorted(f.read().split()), ["SnowMode.dat", "fill", "snowsaver"])


@only_on_linux("only the Linux build keeps its setting in the user's configuration folder")
@unittest.skipUnless(installed_executable(), "no build for installing: ./x test makes it in build-install")
class InstalledSettingTest(DialogTestCase):
    """The build for installing keeps the setting in $XDG_CONFIG_HOME/snowsaver/, and nothing on the
    way there may be another user's doing."""

    PLANTER = 40017   # another user, who needs no account to own things

    def setUp(self):
        super().setUp()
        shutil.copy(installed_executable(), self.exe)
        self.work = os.path.dirname(self.folder)
        self.home = os.path.join(self.work, "home")
        self.elsewhere = os.path.join(self.home, "elsewhere")
        os.mkdir(self.home, 0o700)
        os.mkdir(self.elsewhere, 0o700)
        give_to_unprivileged(self.home, self.elsewhere)

    def give_to_planter(self, path):
        subprocess.run(as_root(["chown", "-h", f"{self.PLANTER}:{self.PLANTER}", path], {"PATH": "/usr/bin:/bin"}),
                       check=True)

    def open_as_user(self, config):
        return self.open_dialog("/c", unprivileged=True, env={"HOME": self.home, "XDG_CONFIG_HOME": config})

    def test_the_setting_goes_to_a_private_folder_of_the_users_own(self):
        config = os.path.join(self.home, ".config")
        dialog, window = self.open_as_user(config)
        self.click(*self.button_centre(window, 4))
        self.x.send_delete_window(window)
        self.assertExits(dialog, 0)
        with open(os.path.join(config, "snowsaver", "SnowMode.dat"), "rb") as f:
            self.assertEqual(f.read(), line(5))
        self.assertEqual(os.stat(os.path.join(config, "snowsaver")).st_mode & 0o7777, 0o700)
        self.assertEqual(os.stat(os.path.join(config, "snowsaver")).st_uid, UNPRIVILEGED)

    @unittest.skipUnless(root_available(), f"another user's link and folder {NEEDS_ROOT}")
    def test_a_way_another_user_could_have_changed_is_refused_and_nothing_is_written(self):
        shared = os.path.join(self.work, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        planted = os.path.join(shared, "snowsaver")
        os.symlink(self.elsewhere, planted)
        self.give_to_planter(planted)
        theirs = os.path.join(self.work, "theirs")
        os.mkdir(theirs)
        os.chmod(theirs, 0o777)
        self.give_to_planter(theirs)
        cases = [
            ("a link planted in a sticky shared folder", shared, "a folder on its path is a link"),
            ("a folder another user owns and others may write", theirs,
             "a folder on its path belongs to another user"),
        ]
        for name, config, reason in cases:
            with self.subTest(name):
                dialog, window = self.open_as_user(config)
                self.assertStoringFails(dialog, window, 4)
                path = os.path.join(config, "snowsaver", "SnowMode.dat")
                self.assertEqual(dialog.stderr().strip(), f"snowsaver: cannot write file {path}: {reason}")
                self.assertEqual(os.listdir(self.elsewhere), [])
                self.assertEqual(os.listdir(theirs), [])
                self.assertEqual(os.listdir(shared), ["snowsaver"])
