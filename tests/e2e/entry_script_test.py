"""./x itself: a mistaken command or option is said, with the usage, before anything is installed
or built."""

import os
import subprocess
import unittest

from programs import REPO


class EntryScriptTest(unittest.TestCase):
    def test_an_unknown_command_or_option_is_refused_with_the_usage_and_status_2(self):
        cases = [
            (["test", "--bogus"], "test does not take: --bogus"),
            (["test", "--sanitize", "--windows"], "test does not take: --sanitize --windows"),
            (["build", "--release"], "build does not take: --release"),
            (["fuzz", "modefile"], "fuzz takes no arguments: modefile"),
            (["install", "/usr", "/opt"], "install takes one prefix: /usr /opt"),
            (["install", "--prefix"], "install takes one prefix: --prefix"),
            (["tset"], "unknown command: tset"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                # A check that let it through would build and run the suite, far beyond the timeout.
                done = subprocess.run([os.path.join(REPO, "x"), *args], capture_output=True, text=True,
                                      timeout=10)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr.splitlines()[0], f"./x: {said}")
                self.assertTrue(done.stderr.splitlines()[1].startswith("usage: ./x run"), done.stderr)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
