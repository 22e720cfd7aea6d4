"""Wine for the Windows build: one prefix kept in the build folder, one wine server for a run.

    wine.py prefix BUILD            make the prefix once (BUILD/wine/prefix), reused after
    wine.py start BUILD / stop BUILD  keep one server up for the run, then end it
    wine.py run BUILD -- EXE ARGS   run a program in the prefix (CMake's emulator for the tests)
    wine.py display BUILD -- EXE ARGS   the same on an Xvfb of its own, with a prefix and server for it
    wine.py screenshots BUILD OUT   the saver, the dialog (at 96 and at 144 DPI) and the demo, each a PNG in OUT

The e2e tests' base imports this module for copies of the prefix per display and for the prefix that
belongs to an unprivileged user.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
NOBODY = 65534

# Written as UTF-16 with its BOM, as regedit reads it.
REGISTRY = r"""Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"="pulse"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]
"ＭＳ ゴシック"="IPAGothic"
"MS Gothic"="IPAGothic"
"""


def folder(build):
    return os.path.join(os.path.abspath(build), "wine")


def environment(prefix, extra=None):
    env = dict(os.environ)
    home = os.path.join(os.path.dirname(prefix), "home")
    os.makedirs(home, exist_ok=True)
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "HOME": home,
    })
    env.update(extra or {})
    return env


def quiet(command, env, **kw):
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kw)


def make_prefix(prefix):
    """Creates the prefix if it is not there; idempotent."""
    ready = prefix + ".ready"
    if os.path.exists(ready):
        return prefix
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    env = environment(prefix)
    env.pop("DISPLAY", None)
    quiet([WINE, "wineboot", "-i"], env, check=True)
    quiet([WINESERVER, "-w"], env)
    # Debian's Wine never finds its own fonts: without them no Tahoma, and no Marlett for the
    # caption's buttons.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir("/usr/share/wine/fonts"):
        shutil.copy(os.path.join("/usr/share/wine/fonts", name), fonts)
    import_registry(env, REGISTRY)
    quiet([WINESERVER, "-w"], env)
    open(ready, "w").close()
    return prefix


def main_prefix(build):
    return os.path.join(folder(build), "prefix")


def start_server(prefix, env=None):
    """One persistent server; its output goes nowhere, so no test inherits a pipe of it."""
    env = environment(prefix, env)
    quiet([WINESERVER, "-p"], env)
    quiet([WINE, "wineboot"], env)


def stop_server(prefix):
    quiet([WINESERVER, "-k"], environment(prefix))


def _copy(flags, prefix, copy):
    """cp FLAGS prefix copy, whole or not at all. Unit tests running meanwhile make and remove
    scratch files in the prefix's Temp, and a file that goes while cp walks the tree fails it: the
    copy is then made again."""
    for attempt in range(5):
        shutil.rmtree(copy, ignore_errors=True)
        last = attempt == 4
        if subprocess.run(["cp", flags, prefix, copy], stderr=None if last else subprocess.DEVNULL,
                          check=last).returncode == 0:
            return


def copy_prefix(prefix, copy):
    """A prefix of its own, for a process on another display: hard links, so it costs nothing, but
    for the registry. A wine server writes a registry file with more than one link in place, so
    every copy's server would write into the one file, over the others' and while they read it."""
    if not os.path.exists(copy):
        _copy("-al", prefix, copy)
        for name in os.listdir(copy):
            if name.endswith(".reg"):
                path = os.path.join(copy, name)
                shutil.copy2(path, path + ".own")
                os.replace(path + ".own", path)
    return copy


def nobody_prefix(prefix, copy):
    """A real copy owned by the unprivileged user: Wine as root writes over read-only files."""
    if not os.path.exists(copy):
        _copy("-a", prefix, copy)
        subprocess.run(["chown", "-R", f"{NOBODY}:{NOBODY}", copy], check=True)
    # Debian's Wine notes its server's folder in the prefix: this user's server makes its own.
    if os.path.exists(os.path.join(copy, "wineserver")):
        os.remove(os.path.join(copy, "wineserver"))
    return copy


def windows_path(path):
    """The Unix path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, build = argv[0], argv[1]
    prefix = main_prefix(build)
    if command == "prefix":
        make_prefix(prefix)
    elif command == "start":
        make_prefix(prefix)
        start_server(prefix)
    elif command == "stop":
        stop_server(prefix)
    elif command == "run":
        rest = argv[2:]
        if rest and rest[0] == "--":
            rest = rest[1:]
        make_prefix(prefix)
        os.execve(WINE, [WINE] + rest, environment(prefix))
    elif command == "screenshots":
        make_prefix(prefix)
        sys.exit(screenshots(build, argv[2]))
    elif command == "display":
        rest = argv[2:]
        if rest and rest[0] == "--":
            rest = rest[1:]
        make_prefix(prefix)
        sys.exit(on_display(build, rest))
    else:
        sys.exit(__doc__)


def on_display(build, command):
    """Runs command on a private Xvfb, in a prefix of that display's with its own server."""
    return with_display(build, lambda env: subprocess.run([WINE, *command], env=env).returncode)


def set_dpi(env, dpi):
    """The screen's logical DPI for the programs started in env's prefix after this."""
    reg = ("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_CONFIG\\Software\\Fonts]\n"
           f'"LogPixels"=dword:{dpi:08x}\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n'
           f'"LogPixels"=dword:{dpi:08x}\n')
    import_registry(env, reg)


def import_registry(env, text):
    """A .reg text into env's prefix, as regedit takes it: UTF-16 with its mark, CR LF lines."""
    with tempfile.NamedTemporaryFile("wb", suffix=".reg", delete=False) as f:
        f.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
    try:
        quiet([WINE, "regedit", "/S", f.name], env, check=True)
    finally:
        os.unlink(f.name)


def screenshots(build, out):
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="snowsaver-shots-")
    shutil.copy(os.path.join(build, "bin", "snowsaver.scr"), work)
    shutil.copy(os.path.join(build, "tests", "applet.exe"), work)
    saver = os.path.join(work, "snowsaver.scr")
    # The saver once its snow fills the screen; the dialog cut out with the frame Wine draws on it; a
    # window of "" is the screen cut down to its windows.
    shots = [("saver.png", [saver, "/s"], 8, None),
             ("dialog.png", [saver, "/c"], 3, "About."),
             ("sprite-demo.png", [os.path.join(build, "bin", "sprite-demo.exe")], 3, None),
             # The dialog as Screen Saver Settings opens it, in front of the applet's stand-in.
             ("dialog-applet.png", [os.path.join(work, "applet.exe"), "--settings"], 4, "")]
    # The dialog's fixed layout at 144 DPI, in a prefix of its own: the display's copy shares its
    # registry files with the build's prefix by hard links.
    large = [("dialog-144dpi.png", [saver, "/c"], 3, "About.")]

    def take(env, shots=shots):
        for name, command, seconds, window in shots:
            program = subprocess.Popen([WINE, *command], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(seconds)
            shown = "root"
            if window:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{window}$"], env=env,
                                       capture_output=True, text=True).stdout.split()
                shown = found[0] if found else "root"
            subprocess.run(["import", "-window", shown, os.path.join(out, name)], env=env, check=True)
            if window == "":
                # The whole screen, cut down to the windows on it.
                subprocess.run(["convert", os.path.join(out, name), "-trim", "+repage", os.path.join(out, name)],
                               check=True)
            os.killpg(program.pid, 9)
            program.wait()
        return 0
    def take_large(env):
        # The server reads the setting as it starts.
        set_dpi(env, 144)
        stop_server(env["WINEPREFIX"])
        start_server(env["WINEPREFIX"], {"DISPLAY": env["DISPLAY"]})
        return take(env, large)
    try:
        return with_display(build, take) or with_display(build, take_large, private=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def with_display(build, act, private=False):
    """act(env) on a private Xvfb, in a prefix of that display's with its own server: hard links to
    the build's prefix, or with private a whole copy of it, removed after."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                             "-screen", "0", "1280x1024x24"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    try:
        place = os.path.join(folder(build), f"{os.getuid()}-display{number}" + ("-private" if private else ""))
        os.makedirs(place, exist_ok=True)
        copy = os.path.join(place, "prefix")
        if private:
            _copy("-a", main_prefix(build), copy)
        else:
            copy_prefix(main_prefix(build), copy)
        extra = {"DISPLAY": f":{number}"}
        start_server(copy, extra)
        try:
            return act(environment(copy, extra))
        finally:
            stop_server(copy)
            if private:
                shutil.rmtree(place, ignore_errors=True)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main(sys.argv[1:])
