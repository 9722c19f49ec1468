#!/usr/bin/python3
"""End-to-end tests of the Tavorin shell: the real program in a real window.

Each case gets a temporary home (HOME and the XDG folders point into it), an
Xvfb display and a session bus of its own, a copy of the application bundle
with a Preparation script whose exit status the case chooses, and the Setup
application fixture (the bundle's own client, which records what it sees in
"fixture-log.jsonl"). Windows are found by title and keys sent with xdotool;
texts and buttons of alerts are read and pressed through the accessibility
tree (AT-SPI). Waits are bounded by generous time-outs; nothing is asserted
about how long anything takes.

Usage: e2e.py CASE   (it starts its own session bus with dbus-run-session)
Debugging: TAVORIN_E2E_KEEP=1 keeps the case's folder; TAVORIN_E2E_WRAP
names a command put before the shell's (e.g. "strace -f -o /tmp/trace").
"""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)

BUNDLE = os.environ["TAVORIN_BUNDLE"]
ARTIFACTS = os.environ.get("TAVORIN_E2E_ARTIFACTS", "")
PATIENCE = 120.0  # seconds; only ever an upper bound for a wait
VERSION = json.load(open(os.path.join(BUNDLE, "Info.json"), encoding="utf-8"))[
    "CFBundleShortVersionString"]
MAIN_TITLE = "^" + re.escape("Tavorin %s · Einrichtung" % VERSION) + "$"

TEXT_SETUP_ENDED = ("Die Einrichtung ist beendet oder bereits in einem anderen Fenster "
                    "geöffnet. Bitte schließe die andere Einrichtung und öffne Tavorin erneut.")
TEXT_RUNTIME = ("Die mitgelieferte Laufzeit fehlt oder passt nicht zu diesem Mac. Bitte den "
                "aktuellen Tavorin-Installer erneut laden. Eine zusätzliche "
                "Python-Installation ist nicht nötig.")
TEXT_SOFTWARE = ("Die mitgelieferte Software konnte nicht vollständig eingerichtet werden. "
                 "Bitte freien Speicherplatz prüfen und das aktuelle Installationspaket "
                 "erneut ausführen. Anmeldung und Geräteschlüssel wurden nicht zurückgesetzt.")
TEXT_TAKING_OVER = ("Die neue Tavorin-Version übernimmt die Einrichtung. Anmeldung und "
                    "Geräteschlüssel bleiben erhalten.")
TEXT_QUIT_REFUSED = "Bitte warte, bis Tavorin die Vorbereitung abgeschlossen hat."
WELCOME_BACKGROUND = (15, 19, 26)  # the Welcome view's colour, 0.06/0.075/0.1
WELCOME_TITLE = (255, 255, 255)  # white
WELCOME_STATUS = (199, 199, 199)  # white level 0.78
PAGE_BACKGROUND = (0xF4, 0xF1, 0xEA)  # the fixture page's colour


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=PATIENCE):
    """Polls `probe` until it gives something true; returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("gave up waiting for " + what)
        time.sleep(0.2)


# --- The accessibility tree ---------------------------------------------------

def accessible_nodes():
    """(role, name, text, node) of every node of every application."""
    found = []

    def walk(node, depth):
        if node is None or depth > 40:
            return
        try:
            role = node.get_role_name()
            name = node.get_name() or ""
            count = node.get_child_count()
        except Exception:  # a node that went away meanwhile
            return
        text = ""
        try:
            iface = node.get_text_iface() if hasattr(node, "get_text_iface") else node.get_text()
            if iface is not None:
                text = Atspi.Text.get_text(iface, 0, -1) or ""
        except Exception:
            pass
        found.append((role, name, text, node))
        for index in range(count):
            try:
                walk(node.get_child_at_index(index), depth + 1)
            except Exception:
                pass

    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        walk(desktop.get_child_at_index(index), 0)
    return found


def labels():
    return [text or name for role, name, text, _ in accessible_nodes() if role == "label"]


def alert_with(text):
    """The labels of a shown alert that says `text`, or None."""
    for role, name, _, node in accessible_nodes():
        if role != "alert":
            continue
        texts = []

        def collect(item, depth=0):
            if depth > 20:
                return
            try:
                if item.get_role_name() in ("label", "push button"):
                    texts.append(item.get_name() or "")
                for index in range(item.get_child_count()):
                    collect(item.get_child_at_index(index), depth + 1)
            except Exception:
                pass

        collect(node)
        if text in texts:
            return texts
    return None


def press(button, role_name="push button"):
    """Presses the shown push button named `button` (or the menu item, whose
    menu need not be open); False if there is none."""
    for role, name, _, node in accessible_nodes():
        if role == role_name and name == button:
            try:
                if role == "menu item" or node.get_state_set().contains(
                        Atspi.StateType.SHOWING):
                    action = node.get_action_iface() if hasattr(node, "get_action_iface") \
                        else node
                    Atspi.Action.do_action(action, 0)
                    return True
            except Exception:
                pass
    return False


# --- One world per case ---------------------------------------------------------

class World:
    def __init__(self, case):
        self.case = case
        self.root = tempfile.mkdtemp(prefix="tavorin-e2e-%s-" % case)
        self.home = self.folder("home")
        self.setup = os.path.join(self.home, "Library", "Application Support", "Tavorin")
        self.runtime = self.folder("run")
        os.chmod(self.runtime, 0o700)
        self.work = self.folder("work")
        self.processes = []
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "NO_AT_BRIDGE", "XDG_DATA_DIRS"):
            self.env.pop(key, None)
        self.env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": self.folder("config"),
            "XDG_DATA_HOME": self.folder("data"),
            "XDG_CACHE_HOME": self.folder("cache"),
            "XDG_STATE_HOME": self.folder("state"),
            # The system's own data folders stay, for icons and fonts.
            "XDG_DATA_DIRS": self.folder("system-data") + ":/usr/local/share:/usr/share",
            "GSETTINGS_BACKEND": "memory",
            "GTK_A11Y": "atspi",
            "LC_ALL": "C.UTF-8",
        })
        self.xvfb = None

    def folder(self, *parts):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    # -- the Setup application and the bundle --

    def install_setup(self, scenario="plain", **config):
        """The fixture as the Setup application of the home folder."""
        os.makedirs(os.path.join(self.setup, ".venv", "bin"), exist_ok=True)
        os.makedirs(os.path.join(self.setup, "scripts"), exist_ok=True)
        os.symlink(sys.executable, os.path.join(self.setup, ".venv", "bin", "python"))
        shutil.copy(os.path.join(BUNDLE, "Resources", "client", "setup_desktop.py"),
                    os.path.join(self.setup, "scripts", "setup_desktop.py"))
        config["scenario"] = scenario
        with open(os.path.join(self.setup, "fixture.json"), "w", encoding="utf-8") as out:
            json.dump(config, out)

    def make_bundle(self, name, status=0, hold=False):
        """A copy of the bundle, elsewhere, whose prepare.sh records its
        arguments and ends with `status`; with `hold` it first waits until
        release(name) is called."""
        bundle = os.path.join(self.root, name)
        shutil.copytree(BUNDLE, bundle, symlinks=True)
        gate = os.path.join(self.root, name + ".release")
        record = os.path.join(self.root, name + ".prepare-args")
        script = "#!/bin/bash\nprintf '%%s\\n' \"$@\" > '%s'\n" % record
        if hold:
            script += "while [ ! -e '%s' ]; do sleep 0.1; done\n" % gate
        script += "exit %d\n" % status
        prepare = os.path.join(bundle, "Resources", "prepare.sh")
        with open(prepare, "w", encoding="utf-8") as out:
            out.write(script)
        os.chmod(prepare, 0o755)
        return bundle

    def use_german_locale(self):
        """LC_ALL=de_DE.UTF-8, the locale made with localedef into a folder of
        the case's own (LOCPATH): the machine needs no German locale, only
        localedef and Debian's locale sources ("locales")."""
        locales = self.folder("locales")
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                               os.path.join(locales, "de_DE.UTF-8")],
                              capture_output=True, text=True)
        check(made.returncode == 0, "localedef failed: %s" % made.stderr)
        self.env.update({"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"})

    def release(self, name):
        open(os.path.join(self.root, name + ".release"), "w").close()

    def prepare_arguments(self, name):
        path = os.path.join(self.root, name + ".prepare-args")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as record:
            return record.read().splitlines()

    def start_shell(self, bundle, *arguments, name="shell"):
        log = open(os.path.join(self.root, name + ".log"), "wb")
        wrap = os.environ.get("TAVORIN_E2E_WRAP", "").split()
        process = subprocess.Popen(wrap + [os.path.join(bundle, "Tavorin"), *arguments],
                                   env=self.env, cwd=self.work, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def shell_output(self, name="shell"):
        with open(os.path.join(self.root, name + ".log"), encoding="utf-8",
                  errors="replace") as log:
            return log.read()

    def events(self, kind=None):
        path = os.path.join(self.setup, "fixture-log.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as log:
            lines = [json.loads(line) for line in log if line.endswith("\n")]
        return [line for line in lines if kind is None or line["event"] == kind]

    def reports(self, what):
        return [event["data"] for event in self.events("report") if event["what"] == what]

    def wait_report(self, what):
        return wait_for("the page's report " + what, lambda: self.reports(what))[0]

    # -- windows --

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True)
        return result.stdout.split()

    def windows(self, title):
        return self.xdotool("search", "--onlyvisible", "--name", title)

    def wait_window(self, title):
        return wait_for("a window titled " + title, lambda: self.windows(title))[-1]

    def keys(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_path(self, window, path):
        """Types a path into a GTK file dialog and accepts it. "/" opens the
        open dialog's location field (in the save dialog it replaces the
        name); the whole path is then typed over the field's text. Typing is
        retried when keys got lost, as characters beyond ASCII can be under
        load; Return comes only once the field shows exactly the path."""
        def fields():
            return [shown for role, _, shown, _ in accessible_nodes() if role == "text"]

        for _ in range(4):
            self.xdotool("windowfocus", "--sync", window)
            if not any(field.startswith("/") for field in fields()):
                self.xdotool("key", "slash")
                try:
                    wait_for("the dialog's location field",
                             lambda: any(field.startswith("/") for field in fields()), 20)
                except Failure:
                    continue
            self.xdotool("key", "ctrl+a")
            self.xdotool("type", "--delay", "80", path)
            try:
                wait_for("the typed path", lambda: path in fields(), 20)
            except Failure:
                continue
            self.xdotool("key", "Return")
            return
        raise Failure("the dialog's fields show %r, not %r" % (fields(), path))

    def click_middle(self, window):
        geometry = dict(line.split("=") for line in
                        self.xdotool("getwindowgeometry", "--shell", window))
        x = int(geometry["X"]) + int(geometry["WIDTH"]) // 2
        y = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        # Away first: a tooltip under the pointer can swallow the click.
        self.xdotool("mousemove", "0", "0")
        time.sleep(0.3)
        self.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        self.xdotool("click", "1")

    def close_window(self, window):
        """What a window manager's close button does: it asks the window's
        program to close the window (WM_DELETE_WINDOW). There is no window
        manager here, so the message is sent directly."""
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("size", ctypes.c_long * 24)]

        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_long, ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        check(display, "cannot open the display")
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x11.XCloseDisplay(display)  # flushes

    def count_of_colour(self, window, colour, below=0.0):
        """(pixels that have `colour` within a small tolerance, all pixels) of
        the window, counting only the rows below the fraction `below` of its
        height."""
        capture = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                                 env=self.env, capture_output=True).stdout
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", capture)
        if not match:
            return 0, 0
        width, height = int(match.group(1)), int(match.group(2))
        pixels = capture[match.end() + int(height * below) * width * 3:]
        total = len(pixels) // 3
        hits = 0
        for index in range(0, total * 3, 3):
            if all(abs(pixels[index + part] - colour[part]) <= 3 for part in range(3)):
                hits += 1
        return hits, total

    def share_of_colour(self, window, colour):
        """The share of the window's pixels that have `colour` (within a small
        tolerance)."""
        hits, total = self.count_of_colour(window, colour)
        return hits / max(total, 1)

    def wait_colour(self, window, colour, what):
        """Waits until most of the window shows `colour` (the first paint can
        come late); keeps a screenshot of the screen as an artifact."""
        wait_for(what, lambda: self.share_of_colour(window, colour) > 0.5)
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(
                ARTIFACTS, "%s-%s.png" % (self.case, what.replace(" ", "-")))],
                env=self.env, capture_output=True)

    def wait_exit(self, process, what="the shell to exit"):
        wait_for(what, lambda: process.poll() is not None)
        return process.returncode

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        for event in self.events("started"):
            try:
                os.kill(event["pid"], signal.SIGKILL)
            except OSError:
                pass
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
        if not os.environ.get("TAVORIN_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)


# --- The cases ------------------------------------------------------------------

def expect_failure_alert(world, shell, text):
    """The Failure alert shows `text`; after "Schließen" the shell exits."""
    shown = wait_for("the Failure alert", lambda: alert_with(text))
    check("Tavorin einrichten" in shown and "Schließen" in shown, "alert labels: %r" % shown)
    check(world.windows("^Tavorin einrichten$"), "no window titled 'Tavorin einrichten'")
    check(press("Schließen"), "no 'Schließen' button")
    check(world.wait_exit(shell) == 0, "the shell's exit status is %s" % shell.returncode)


def case_find_apps(world):
    """--find-apps lists the desktop entries of both identifiers, in the XDG
    folders' order, as the platform serialiser writes them, and never starts
    the application: no display is needed and no instance registers."""
    entry = "[Desktop Entry]\nType=Application\nName=%s\nExec=/bin/true\n"
    user = os.path.join(world.env["XDG_DATA_HOME"], "applications")
    first = world.folder("system-one", "applications")
    second = world.folder("Geräte ü", "applications")
    world.env["XDG_DATA_DIRS"] = "%s:relative/ignored:%s" % (os.path.dirname(first),
                                                            os.path.dirname(second))
    os.makedirs(user, exist_ok=True)
    expected = []
    for folder, identifier, extra in [
            (user, "com.stablyai.orca", ""),
            (first, "com.openai.codex", ""),
            (second, "com.openai.codex", ""),
            (first, "com.stablyai.orca", "Hidden=true\n"),           # uninstalled
            (second, "com.stablyai.orca", "TryExec=/nonexistent/x\n"),  # program missing
            (second, "com.example.other", "")]:
        path = os.path.join(folder, identifier + ".desktop")
        with open(path, "w", encoding="utf-8") as out:
            out.write(entry % identifier + extra)
        if not extra and identifier != "com.example.other":
            expected.append(path)
    expected = [p for p in expected if "codex" in p] + [p for p in expected if "orca" in p]

    result = subprocess.run([os.path.join(BUNDLE, "Tavorin"), "--preview", "--find-apps",
                             "--installer-start"], env=world.env, cwd=world.work,
                            capture_output=True, timeout=PATIENCE)
    check(result.returncode == 0, "exit status %d" % result.returncode)
    line = json.dumps(expected, ensure_ascii=False, separators=(",", ":")).replace("/", "\\/")
    check(result.stdout.decode("utf-8") == line + "\n",
          "printed %r, expected %r" % (result.stdout, line))
    check(os.listdir(world.runtime) == [], "an instance registered: %r" % os.listdir(world.runtime))

    empty = dict(world.env, XDG_DATA_HOME=world.folder("nothing"),
                 XDG_DATA_DIRS=world.folder("nothing"))
    result = subprocess.run([os.path.join(BUNDLE, "Tavorin"), "--find-apps"], env=empty,
                            capture_output=True, timeout=PATIENCE)
    check(result.returncode == 0 and result.stdout == b"[]\n", "empty list: %r" % result.stdout)


def case_page_and_quit(world):
    """The Welcome view, the page on the first acceptable address, and a quit
    that sends the Setup application exactly one SIGTERM and shows nothing."""
    world.start_display()
    world.install_setup("plain", prelude=[
        "TAVORIN_SETUP_URL=http://localhost:9/",       # not 127.0.0.1
        "TAVORIN_SETUP_URL=https://127.0.0.1:9/",      # not http
        " TAVORIN_SETUP_URL=http://127.0.0.1:9/",      # not at the line's start
    ])
    bundle = world.make_bundle("bundle", status=0, hold=True)
    shell = world.start_shell(bundle)

    window = world.wait_window(MAIN_TITLE)
    wait_for("the Welcome view", lambda: "Willkommen bei Tavorin" in labels())
    world.wait_colour(window, WELCOME_BACKGROUND, "welcome view")
    arguments = wait_for("the Preparation script", lambda: world.prepare_arguments("bundle"))
    check(arguments == [os.path.join(bundle, "Resources", "client")],
          "prepare.sh got %r" % arguments)

    world.release("bundle")
    started = wait_for("the Setup application", lambda: world.events("started"))[0]
    check(started["argv"][1:] == ["--app-window"] and
          started["argv"][0] == os.path.join(world.setup, "scripts", "setup_desktop.py"),
          "Setup arguments %r" % started["argv"])
    check(started["cwd"] == world.setup, "Setup working folder %r" % started["cwd"])
    world.wait_report("painted")
    loaded = world.reports("loaded")[0]
    page_requests = [e for e in world.events("request") if e["path"] == "/"]
    check(len(page_requests) == 1 and page_requests[0]["host"].startswith("127.0.0.1:"),
          "page requests %r" % page_requests)
    check(loaded["href"] == "http://%s/" % page_requests[0]["host"], "loaded %r" % loaded)
    world.wait_colour(window, PAGE_BACKGROUND, "setup page")

    world.keys(window, "ctrl+q")
    check(world.wait_exit(shell) == 0, "exit status %s" % shell.returncode)
    wait_for("the Setup application's end", lambda: world.events("exit"))
    signals = world.events("signal")
    check([s["signal"] for s in signals] == ["SIGTERM"], "signals %r" % signals)
    check(os.listdir(os.path.join(world.runtime, "app.tavorin.Tavorin")) == [],
          "the instance entry stayed")


def case_setup_exit(world):
    """The Setup application's own end shows the Failure alert."""
    world.start_display()
    world.install_setup("plain", exit_after_painted=True)
    shell = world.start_shell(world.make_bundle("bundle"))
    wait_for("the Setup application's end", lambda: world.events("exit"))
    expect_failure_alert(world, shell, TEXT_SETUP_ENDED)


def prepare_status(world, status, text):
    world.start_display()
    world.install_setup("plain")
    shell = world.start_shell(world.make_bundle("bundle", status=status))
    expect_failure_alert(world, shell, text)
    check(world.events() == [], "the Setup application ran")


def case_prepare_status_3(world):
    prepare_status(world, 3, TEXT_RUNTIME)


def case_prepare_status_1(world):
    prepare_status(world, 1, TEXT_SOFTWARE)


def case_preview_german(world):
    """Under a German locale, whose decimal comma must not reach the style
    sheets, the Welcome view keeps its dark background, its white title and
    its light grey status text."""
    world.start_display()
    world.use_german_locale()
    shell = world.start_shell(BUNDLE, "--preview")
    window = world.wait_window(MAIN_TITLE)
    wait_for("the Welcome view", lambda: "Willkommen bei Tavorin" in labels())
    world.wait_colour(window, WELCOME_BACKGROUND, "german welcome view")
    # Below the icon, whose letter is white too: the title and the status.
    for colour, what in ((WELCOME_TITLE, "title"), (WELCOME_STATUS, "status text")):
        hits, _ = world.count_of_colour(window, colour, below=0.3)
        check(hits >= 300, "the %s has %d pixels of %r" % (what, hits, colour))
    world.keys(window, "ctrl+q")
    check(world.wait_exit(shell) == 0, "exit status %s" % shell.returncode)


def case_quit_with_about(world):
    """The About panel stands in the way of no quit: Ctrl+Q pressed in it,
    and the window's close button while it is open, each end the shell."""
    world.start_display()
    for way in ("quit-key", "close-button"):
        shell = world.start_shell(BUNDLE, "--preview", name=way)
        window = world.wait_window(MAIN_TITLE)
        check(press("Über Tavorin", "menu item"), "no menu item 'Über Tavorin'")
        about = world.wait_window("^About Tavorin$")
        if way == "quit-key":
            world.keys(about, "ctrl+q")
        else:
            world.close_window(window)
        check(world.wait_exit(shell, "the shell to exit on the " + way) == 0,
              "exit status %s" % shell.returncode)


def case_navigation(world):
    """Other ports and hosts are not followed, https goes to the default
    browser, new windows never open."""
    world.start_display()
    visited = os.path.join(world.root, "browser-visits")
    recorder = os.path.join(world.root, "browser.sh")
    with open(recorder, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % visited)
    os.chmod(recorder, 0o755)
    applications = os.path.join(world.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "recorder.desktop"), "w", encoding="utf-8") as out:
        out.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                  "MimeType=x-scheme-handler/https;\n" % recorder)
    with open(os.path.join(world.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w",
              encoding="utf-8") as out:
        out.write("[Default Applications]\nx-scheme-handler/https=recorder.desktop\n")

    world.install_setup("navigate")
    shell = world.start_shell(world.make_bundle("bundle"))
    window = world.wait_window(MAIN_TITLE)
    world.wait_report("first-link-ready")
    world.click_middle(window)  # a new window for an https address
    world.wait_report("second-link-ready")
    world.click_middle(window)  # a new window for the page's own origin
    still = world.wait_report("still-here")
    loaded = world.reports("loaded")[0]
    check(still["href"] == loaded["href"], "the page moved to %r" % still["href"])

    def visits():
        if not os.path.exists(visited):
            return None
        with open(visited, encoding="utf-8") as record:
            lines = sorted(record.read().splitlines())
        return lines if len(lines) >= 2 else None

    check(wait_for("the default browser", visits) == [
        "https://example.invalid/tavorin-link", "https://example.invalid/tavorin-window"],
        "browser got %r" % visits())
    check(world.events("other-request") == [], "another port was visited")
    paths = [e["path"] for e in world.events("request")]
    check("/other-host" not in paths and "/popup" not in paths, "requests %r" % paths)
    world.keys(window, "ctrl+q")
    check(world.wait_exit(shell) == 0, "exit status %s" % shell.returncode)


def case_dialogs(world):
    """A confirmation sheet, a file input and a download, each answered in
    its dialog."""
    world.start_display()
    world.install_setup("dialogs")
    chosen = os.path.join(world.folder("inputs"), "Eingabe ä.txt")
    with open(chosen, "w", encoding="utf-8") as out:
        out.write("input\n")
    saved = os.path.join(world.folder("downloads"), "gespeichert.txt")
    shell = world.start_shell(world.make_bundle("bundle"))
    window = world.wait_window(MAIN_TITLE)

    shown = wait_for("the confirmation", lambda: alert_with("Weiter?"))
    check(shown == ["Tavorin", "Weiter?", "Bestätigen", "Abbrechen"], "confirmation %r" % shown)
    check(press("Bestätigen"), "no 'Bestätigen' button")
    check(world.wait_report("confirm") is True, "confirm() did not give true")

    world.wait_report("file-input-ready")
    world.click_middle(window)
    world.type_path(world.wait_window("^Öffnen$"), chosen)
    check(world.wait_report("files") == ["Eingabe ä.txt"], "files %r" % world.reports("files"))

    dialog = world.wait_window("^Sichern$")
    name = wait_for("the save dialog's name", lambda: [
        text for role, _, text, _ in accessible_nodes() if role == "text" and text])
    check("summary.txt" in name, "the name field shows %r" % name)
    world.type_path(dialog, saved)

    def content():
        if not os.path.exists(saved):
            return None
        with open(saved, encoding="utf-8") as result:
            return result.read() or None

    check(wait_for("the downloaded file", content) == "Tavorin download\n", "download content")
    world.keys(window, "ctrl+q")
    check(world.wait_exit(shell) == 0, "exit status %s" % shell.returncode)


def case_bridge(world):
    """The page asks for a program; the chooser's item comes back with its
    exact path; a subframe has no bridge at all."""
    world.start_display()
    world.install_setup("bridge")
    program = os.path.join(world.folder("Programme ü"), 'codex "beta" \\ x')
    with open(program, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\n")
    shell = world.start_shell(world.make_bundle("bundle"))
    check(world.wait_report("subframe-webkit") == "undefined", "a subframe reaches the bridge")
    world.type_path(world.wait_window("^KI-Programm auswählen$"), program)
    selected = world.wait_report("program-selected")
    check(selected == {"path": program}, "the page got %r" % selected)
    wait_for("the chooser to close", lambda: not world.windows("^KI-Programm auswählen$"))
    world.keys(world.wait_window(MAIN_TITLE), "ctrl+q")
    check(world.wait_exit(shell) == 0, "exit status %s" % shell.returncode)


def case_takeover(world):
    """--installer-start asks the older instance to quit; while it prepares it
    refuses, once past that it quits, and the new one takes over."""
    world.start_display()
    world.install_setup("plain")
    older = world.start_shell(world.make_bundle("older", hold=True), name="older")
    wait_for("the older instance's window", lambda: world.windows(MAIN_TITLE))
    wait_for("the older instance's preparation", lambda: world.prepare_arguments("older"))

    newer = world.start_shell(world.make_bundle("newer"), "--installer-start", name="newer")
    wait_for("the takeover text", lambda: TEXT_TAKING_OVER in labels())
    shown = wait_for("the Quit refusal alert", lambda: alert_with(TEXT_QUIT_REFUSED))
    check("Installation läuft" in shown, "refusal alert %r" % shown)
    check(world.prepare_arguments("newer") is None, "the newer instance prepared too early")
    world.release("older")
    # Further requests may come while the older one still prepares; each is
    # refused with its alert, which is closed here.
    while older.poll() is None:
        press("OK")
        time.sleep(0.2)
        wait_for("the older instance to quit", lambda: older.poll() is not None or
                 alert_with(TEXT_QUIT_REFUSED))
    check(older.returncode == 0, "the older instance's exit status %s" % older.returncode)

    starts = wait_for("the newer Setup application",
                      lambda: len(world.events("started")) == 2 and world.events("started"))
    first, second = (event["pid"] for event in starts)
    check([e["pid"] for e in world.events("signal")] == [first],
          "signals %r" % world.events("signal"))
    check(world.prepare_arguments("newer") is not None, "the newer instance did not prepare")
    wait_for("the newer page", lambda: [e for e in world.events("report")
                                        if e["pid"] == second and e["what"] == "painted"])
    world.keys(world.wait_window(MAIN_TITLE), "ctrl+q")
    check(world.wait_exit(newer) == 0, "exit status %s" % newer.returncode)


CASES = {name[len("case_"):]: value for name, value in globals().items()
         if name.startswith("case_")}


def on_own_bus(case):
    """Runs the case again on a session bus of its own, whose accessibility
    bus keeps its socket in a runtime folder of its own, so that cases may
    run side by side."""
    runtime = tempfile.mkdtemp(prefix="tavorin-e2e-bus-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, TAVORIN_E2E_ON_BUS="1")
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, case],
                              env=env).returncode
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: e2e.py {%s}" % ",".join(sorted(CASES)))
        return 2
    case = sys.argv[1]
    if not os.environ.get("TAVORIN_E2E_ON_BUS"):
        return on_own_bus(case)
    world = World(case)
    try:
        CASES[case](world)
    except Exception:
        traceback.print_exc()
        print("shell exit statuses (None: running): %r" % [
            process.poll() for process in world.processes])
        if ARTIFACTS and world.xvfb is not None:
            os.makedirs(ARTIFACTS, exist_ok=True)
            subprocess.run(["import", "-window", "root",
                            os.path.join(ARTIFACTS, "%s-failure.png" % case)],
                           env=world.env, capture_output=True)
        for name in ("shell", "older", "newer", "quit-key", "close-button"):
            path = os.path.join(world.root, name + ".log")
            if os.path.exists(path):
                print("--- %s output ---\n%s" % (name, world.shell_output(name)))
        print("--- fixture log ---")
        for event in world.events():
            print(json.dumps(event, ensure_ascii=False))
        print("FAILED: %s" % case)
        return 1
    finally:
        world.close()
    print("PASSED: %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
