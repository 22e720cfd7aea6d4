"""A host project built against the library as another project would: with this tree added as a
subproject, and with this build installed as a CMake package. SNOWSAVER_BUILD names the build."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("SNOWSAVER_BUILD", "")


def run(*command, **extra):
    done = subprocess.run(command, capture_output=True, text=True, timeout=240, **extra)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: exit {done.returncode}\n{done.stdout}{done.stderr}")


def build_and_run_host(scratch, *options):
    """The host in tests/package/host configured with the options in SCRATCH, built whole and run: it
    exits 0 once it has drawn a sprite. Its build folder."""
    build = os.path.join(scratch, "host")
    run("cmake", "-S", os.path.join(HERE, "host"), "-B", build, "-G", "Ninja", *options)
    run("cmake", "--build", build)
    runtime = os.path.join(scratch, "runtime")
    os.mkdir(runtime, 0o700)
    run(os.path.join(build, "host"), env=dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime))
    return build


@unittest.skipUnless(os.path.isdir(BUILD), "no build: SNOWSAVER_BUILD names one")
class HostTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="snowsaver-host-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def test_a_host_that_adds_the_tree_builds_the_library_and_none_of_the_programs_or_tests(self):
        build = build_and_run_host(self.scratch, f"-DSNOWSAVER_SOURCE={SOURCE}")
        made = set()
        for folder, _, names in os.walk(os.path.join(build, "snowsaver")):
            made |= {name for name in names if name.endswith(".a") or os.access(os.path.join(folder, name), os.X_OK)}
        self.assertEqual(made, {"libmodSPRITE.a", "libplatform.a", "libwayland_protocols.a"})

    def test_a_host_finds_the_installed_package_which_names_nothing_of_the_build_or_the_tree(self):
        prefix = os.path.join(self.scratch, "prefix")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        # Whatever prefix the build was made for, all goes under the one given, the autostart entry too.
        with open(os.path.join(prefix, "etc", "xdg", "autostart", "snowsaver-idle.desktop")) as f:
            self.assertIn(f"\nExec={prefix}/bin/snowsaver-idle\n", f.read())
        build_and_run_host(self.scratch, f"-DCMAKE_PREFIX_PATH={prefix}")
        package = os.path.join(prefix, "lib", "cmake", "snowsaver")
        for name in os.listdir(package):
            with open(os.path.join(package, name)) as f:
                text = f.read()
            for tree in (os.path.realpath(BUILD), SOURCE):
                self.assertNotIn(tree, text, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
