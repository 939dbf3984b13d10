#!/usr/bin/python3
"""The window as assistive technology meets it: over the real accessibility bus (AT-SPI).

Usage: accessibility_bus_test.py PATH-OF-crc16calc

Starts everything it needs privately and stops it again, whatever happens: an X display of
its own (Xvfb, with its own cookie), a D-Bus session bus of its own, at-spi2-core's bus
launcher on that session bus (it starts the accessibility bus, which starts the registry
daemon when first asked), and crc16calc with Qt's AT-SPI bridge forced on. The X platform is
used because Qt's offscreen platform offers no accessibility bridge at all. No step waits
without a time limit, and neither the user's display nor the user's session bus is touched.

Then, as a separate process so that a stuck call cannot hang the test, a real AT-SPI client
(pyatspi) does what assistive technology does: finds the window's controls by their
accessible names, sets Edit1 to `04,FF,21` through its EditableText interface, presses
Button1 through its Action interface, and reads the results and the log back through the
Text interface of each box. Then it calculates 2000 bytes, whose log entry is a line of 6,022
characters, and checks that the log's text holds it as one line and that reading by line gives
all of it; deletes the line's tail past 4096 characters and the log's end through the log's
EditableText interface, calculates again, and checks that the new entry stands on a line of its
own.

Exit status: 0 when every check holds, 1 otherwise, with one line for each fault.
"""

import ctypes
import os
import re
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Limits, in seconds, for each wait; the whole test stays well under CTest's limit.
START_LIMIT = 15  # a helper process (X server, bus, bus launcher) to come up
CLIENT_LIMIT = 60  # the client's whole run
APP_LIMIT = 20  # the window to appear on the accessibility bus
CLICK_LIMIT = 10  # the click's results to arrive (Qt presses a button with a short delay)
STOP_LIMIT = 5  # a process to end after SIGTERM, before it is killed

# The controls, by the accessible name a screen reader announces and the roles it may report.
# Edit1 has no label of its own and is named by the frame around it; Edit2 and Edit3 by the
# labels beside them. A text box is one to a screen reader whether its role is "text" or
# "entry", and which of the two the toolkit reports is its own choice.
TEXT_BOX = ("ROLE_TEXT", "ROLE_ENTRY")
EDIT1 = ("Edit1", "CRC16 驗 算         請 先 輸 入 資 料 : ", TEXT_BOX)
EDIT2 = ("Edit2", "LSB:", TEXT_BOX)
EDIT3 = ("Edit3", "MSB:", TEXT_BOX)
EDIT4 = ("Edit4", "校驗值 (10進位)", TEXT_BOX)
MEMO1 = ("Memo1", "校驗記錄", TEXT_BOX)
BUTTON1 = ("Button1", "CRC16 驗 算 ", ("ROLE_PUSH_BUTTON",))
HEX_ITEM = ("the HEX item of RadioGroup1", "HEX", ("ROLE_RADIO_BUTTON",))

TYPED = "04,FF,21"
# The log after the first calculation: the empty line it starts with, the entry, and the empty
# line that follows every entry.
LOG = re.compile(r"\n\d\d:\d\d:\d\d  值:04 FF 21  校驗值為:1995\n\n")



def crc16_mcrf4xx(data):
    """The CRC register over bytes, bit by bit (independent of the program's engine)."""
    register = 0xFFFF
    for byte in data:
        register ^= byte
        for _ in range(8):
            register = (register >> 1) ^ 0x8408 if register & 1 else register >> 1
    return register


def check_value(data):
    """The four digits the log shows: the CRC's low byte, then its high byte."""
    register = crc16_mcrf4xx(data)
    return f"{register & 0xFF:02X}{register >> 8:02X}"


# The log after a second calculation, of 2000 bytes of A5: the first part (up to the empty line
# before the new entry) and the new entry's line, which holds no line break.
LONG_DATA = " ".join(["A5"] * 2000)
LONG_LOG = re.compile(r"(\n\d\d:\d\d:\d\d  值:04 FF 21  校驗值為:1995\n\n)(\d\d:\d\d:\d\d  值:" + LONG_DATA +
                      "  校驗值為:" + check_value(bytes([0xA5] * 2000)) + r")\n\n")


def summary(text):
    """A long text, shortened for a message: its length, its line lengths and its ends."""
    if text is None:
        return "(unreadable)"
    lines = [len(line) for line in text.split("\n")]
    return f"{len(text)} characters in lines of {lines}: {text[:60]!r}...{text[-60:]!r}"


SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>

# Where a session bus finds the accessibility bus launcher.
LAUNCHER_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# The client: runs in its own process, on the private buses that the harness set up.


class Client:
    def __init__(self, app_pid):
        import pyatspi  # imported here: it connects to the bus that this process was given

        self.atspi = pyatspi
        self.app_pid = app_pid
        self.faults = []

    def fault(self, message):
        self.faults.append(message)
        print("FAIL: " + message, flush=True)

    def application(self):
        desktop = self.atspi.Registry.getDesktop(0)
        deadline = time.monotonic() + APP_LIMIT
        while time.monotonic() < deadline:
            for app in desktop:
                if app is not None and app.name == "crc16calc" and app.get_process_id() == self.app_pid:
                    return app
            time.sleep(0.2)
        names = sorted(repr(app.name) for app in desktop if app is not None)
        raise Failure(
            f"no application named 'crc16calc' with process {self.app_pid} on the accessibility bus "
            f"after {APP_LIMIT} s (applications there: {', '.join(names) or 'none'})"
        )

    def control(self, app, control):
        what, name, roles = control
        wanted = [getattr(self.atspi, role) for role in roles]
        found = self.atspi.findAllDescendants(app, lambda a: a.name == name and a.getRole() in wanted)
        if len(found) != 1:
            raise Failure(f"{what}: expected one control named {name!r} with role {' or '.join(roles)}, "
                          f"found {len(found)}")
        return found[0]

    def interface(self, control, accessible, kind, purpose):
        """The named AT-SPI interface of a control, or None (and a fault saying so)."""
        what, name, _ = control
        try:
            return getattr(accessible, "query" + kind)()
        except NotImplementedError:
            self.fault(f"{what} ({name!r}) offers no {kind} interface over AT-SPI, so {purpose}")
            return None

    def text(self, control, accessible):
        text = self.interface(control, accessible, "Text", "its text cannot be read")
        return None if text is None else text.getText(0, -1)

    def expect_text(self, control, accessible, expected):
        actual = self.text(control, accessible)
        if actual is None:
            return
        if actual != expected:
            self.fault(f"{control[0]} reads {actual!r} through its Text interface, expected {expected!r}")
        else:
            print(f"ok: {control[0]} reads {actual!r}", flush=True)

    def log(self, memo):
        """Memo1's text with its line breaks as '\\n', however the toolkit reports them."""
        text = self.text(MEMO1, memo)
        return None if text is None else re.sub("\r\n|[\r\u2028\u2029]", "\n", text)

    def log_after_click(self, memo):
        """Memo1's text once it holds the click's entry (the last thing a click writes), or as
        it stands when the time is up."""
        deadline = time.monotonic() + CLICK_LIMIT
        log = self.log(memo)
        while log is not None and not LOG.fullmatch(log) and time.monotonic() < deadline:
            time.sleep(0.1)
            log = self.log(memo)
        return log

    def run(self):
        app = self.application()
        edit1, edit2, edit3, edit4, memo, button, hex_item = (
            self.control(app, c) for c in (EDIT1, EDIT2, EDIT3, EDIT4, MEMO1, BUTTON1, HEX_ITEM)
        )

        if not hex_item.getState().contains(self.atspi.STATE_CHECKED):
            self.fault("the HEX item of RadioGroup1 is not checked at start")

        # Qt's bridge measures the text it replaces through the Text interface (and crashes
        # without one), so the text is set only where both are offered.
        readable = self.text(EDIT1, edit1) is not None
        editable = self.interface(EDIT1, edit1, "EditableText", f"it cannot be set to {TYPED!r}")
        if readable and editable is not None:
            if not editable.setTextContents(TYPED):
                self.fault(f"Edit1 refused setTextContents({TYPED!r})")
            self.expect_text(EDIT1, edit1, TYPED)

        action = self.interface(BUTTON1, button, "Action", "it cannot be pressed")
        if action is None:
            return
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            self.fault(f"Button1 offers no 'Press' action (it offers {names})")
            return
        action.doAction(names.index("Press"))

        log = self.log_after_click(memo)
        if log is not None and not LOG.fullmatch(log):
            self.fault(f"Memo1 reads {log!r} {CLICK_LIMIT} s after the click, expected one entry like "
                       "'\\nhh:mm:ss  值:04 FF 21  校驗值為:1995\\n\\n'")
        elif log is not None:
            print(f"ok: Memo1 reads {log!r}", flush=True)

        self.expect_text(EDIT2, edit2, "19")
        self.expect_text(EDIT3, edit3, "95")
        self.expect_text(EDIT4, edit4, "6549")
        self.expect_text(EDIT1, edit1, "04 FF 21")

        if readable and editable is not None:
            self.long_line(edit1, editable, memo, lambda: action.doAction(names.index("Press")))

    def long_line(self, edit1, editable, memo, press):
        """A log line longer than 4096 characters is one line to a screen reader: the log's text
        holds no line break that the window does not show, and reading by line gives the whole
        line. Added to after the user emptied its tail over the bus, the log starts a new line."""
        log = self.log(memo)
        if log is None:
            return
        data = " ".join(["A5"] * 2000)
        editable.setTextContents(data)
        press()
        first = LONG_LOG.fullmatch(self.log_when(memo, LONG_LOG) or "")
        if not first:
            self.fault(f"Memo1 does not read the entry for 2000 bytes of A5 as one line after the first entry: "
                       f"{summary(self.log(memo))}")
            return
        text = memo.queryText()
        whole = text.getText(0, -1)
        if text.characterCount != len(whole) or whole.replace("\u2029", "\n") != first.group(0):
            self.fault(f"Memo1 reports {text.characterCount} characters; its text: {summary(whole)}")
        line_start = len(first.group(1))
        line, start, end = text.getTextAtOffset(line_start + 5000, self.atspi.TEXT_BOUNDARY_LINE_START)
        if line.rstrip("\n") != first.group(2) or start != line_start:
            self.fault(f"Memo1 read by line at offset {line_start + 5000} gives {summary(line)} from {start} "
                       f"to {end}, expected the whole line of {len(first.group(2))} characters from {line_start}")
        else:
            print(f"ok: Memo1 reads its {len(first.group(2))}-character line as one line", flush=True)

        # The user empties the line's tail past 4096 characters, and with it the log's end.
        kept = first.group(2)[:4096]
        memo_editable = self.interface(MEMO1, memo, "EditableText", "it cannot be edited")
        if memo_editable is None:
            return
        memo_editable.deleteText(line_start + 4096, text.characterCount)
        editable.setTextContents("04 FF 21")
        press()
        after = re.compile(re.escape(first.group(1) + kept) +
                           r"\n\d\d:\d\d:\d\d  值:04 FF 21  校驗值為:1995\n")
        log = self.log_when(memo, after)
        if log is None or not after.fullmatch(log):
            self.fault("Memo1 after its long line's tail was deleted and Button1 pressed does not read the line, "
                       f"then the entry on a line of its own: {summary(log)}")
        else:
            print("ok: Memo1 adds the entry on a line of its own after the edited long line", flush=True)

    def log_when(self, memo, pattern):
        """Memo1's text once it matches `pattern`, or as it stands when the time is up."""
        deadline = time.monotonic() + CLICK_LIMIT
        log = self.log(memo)
        while log is not None and not pattern.fullmatch(log) and time.monotonic() < deadline:
            time.sleep(0.1)
            log = self.log(memo)
        return log


def run_client(app_pid):
    client = Client(app_pid)
    from gi.repository import GLib

    try:
        client.run()
    except Failure as failure:
        client.fault(str(failure))
    except GLib.Error as error:  # e.g. the program ended while a call waited for its answer
        client.fault(f"an AT-SPI call failed: {error.message}")
    return 1 if client.faults else 0


# ---------------------------------------------------------------------------------------------
# The harness: the private display and buses, the program, and the client.


class Harness:
    def __init__(self, program):
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="crc16calc_atspi_")
        self.processes = []  # (name, process), in the order started
        # Only this test's display and buses: nothing of the caller's session leaks in.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "SESSION_MANAGER")}
        # Settings are kept in memory, not in the user's settings store; the log's time has the
        # C locale's separator, the colon.
        self.env.update(HOME=self.dir, XDG_RUNTIME_DIR=self.dir, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        GSETTINGS_BACKEND="memory")

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, name, argv, pass_fds=()):
        log = open(self.path(name + ".log"), "wb")
        # A process group of its own, so that what it starts in turn is stopped with it.
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   pass_fds=pass_fds, start_new_session=True)
        log.close()
        self.processes.append((name, process))
        return process

    def started_line(self, name, argv):
        """Starts a helper that writes one line (a display number, an address) to a pipe when
        it is ready, and returns that line."""
        read_end, write_end = os.pipe()
        try:
            process = self.start(name, [a.replace("{fd}", str(write_end)) for a in argv], pass_fds=(write_end,))
        finally:
            os.close(write_end)
        line = b""
        deadline = time.monotonic() + START_LIMIT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not line.endswith(b"\n"):
                ready, _, _ = select.select([pipe], [], [], max(0.0, deadline - time.monotonic()))
                chunk = pipe.read(4096) if ready else b""
                if not chunk:
                    state = "ended" if process.poll() is not None else f"said nothing in {START_LIMIT} s"
                    raise Failure(f"{name} did not start ({state}): {self.output(name)}")
                line += chunk
        return line.decode().strip()

    def output(self, name):
        with open(self.path(name + ".log"), "rb") as log:
            return log.read().decode(errors="replace").strip() or "(no output)"

    def start_display(self):
        # The server accepts every cookie in its file, whatever display it is listed for; the
        # client looks its display up there once the server has chosen a free number.
        cookie = secrets.token_hex(16)
        authority = self.path("Xauthority")
        self.env["XAUTHORITY"] = authority
        open(authority, "wb").close()
        self.xauth("add", ":0", ".", cookie)
        number = self.started_line("Xvfb", ["Xvfb", "-displayfd", "{fd}", "-auth", authority, "-nolisten", "tcp",
                                            "-screen", "0", "1366x768x24"])
        self.xauth("add", ":" + number, ".", cookie)
        self.env["DISPLAY"] = ":" + number

    def xauth(self, *args):
        subprocess.run(["xauth", "-q", "-f", self.env["XAUTHORITY"], *args], env=self.env, check=True,
                       timeout=START_LIMIT)

    def start_buses(self):
        config = self.path("session.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG.format(dir=self.dir))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.started_line(
            "session bus", ["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config,
                            "--print-address={fd}"])
        self.start("bus launcher", [launcher_path(), "--launch-immediately", "--a11y=1"])
        self.wait_for_accessibility_bus()

    def wait_for_accessibility_bus(self):
        from gi.repository import Gio, GLib

        bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        deadline = time.monotonic() + START_LIMIT
        while True:
            try:
                bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
                break
            except GLib.Error:
                if time.monotonic() > deadline:
                    raise Failure(f"the accessibility bus did not come up in {START_LIMIT} s: "
                                  f"{self.output('bus launcher')}")
                time.sleep(0.1)
        bus.close_sync(None)

    def start_program(self):
        self.env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        return self.start("crc16calc", [self.program])

    def run_client(self, app):
        try:
            client = subprocess.run([sys.executable, os.path.abspath(__file__), "--client", str(app.pid)],
                                    env=self.env, stdin=subprocess.DEVNULL, timeout=CLIENT_LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"the AT-SPI client did not finish in {CLIENT_LIMIT} s") from None
        if app.poll() is not None:
            raise Failure(f"crc16calc ended during the test (status {app.returncode}): {self.output('crc16calc')}")
        return client.returncode

    def stop(self):
        """Ends every process the test started, and what they started in turn (the bus launcher
        starts the accessibility bus, which starts the registry daemon): SIGTERM to each group,
        SIGKILL to what is left after a while. This process adopts the orphans (see main), so
        it can wait until none is left."""
        for signum in (signal.SIGTERM, signal.SIGKILL):
            for _, process in reversed(self.processes):
                try:
                    os.killpg(process.pid, signum)
                except ProcessLookupError:
                    pass  # the whole group has ended already
            if reap_children(STOP_LIMIT):
                break
        else:
            print(f"warning: processes of the test still run after SIGKILL (see {self.dir})")
            return
        shutil.rmtree(self.dir, ignore_errors=True)


def reap_children(limit):
    """Waits up to `limit` seconds until this process has no children left."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            if os.waitpid(-1, os.WNOHANG) == (0, 0):
                time.sleep(0.05)
        except ChildProcessError:
            return True
    return False


def launcher_path():
    with open(LAUNCHER_SERVICE) as service:
        for line in service:
            if line.startswith("Exec="):
                return line[len("Exec="):].split()[0]
    raise Failure(f"{LAUNCHER_SERVICE} names no program")


def stop_on_signal(signum, _frame):
    raise SystemExit(128 + signum)


def main(argv):
    if len(argv) == 3 and argv[1] == "--client":
        return run_client(int(argv[2]))
    if len(argv) != 2:
        print(__doc__.splitlines()[2], file=sys.stderr)
        return 2
    # Processes that our children start and leave behind become our children, not init's, so
    # that the test can see them end (and reap them where init would not).
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    harness = Harness(argv[1])
    try:
        harness.start_display()
        harness.start_buses()
        app = harness.start_program()
        status = harness.run_client(app)
        if status != 0:
            print("crc16calc's output:\n" + harness.output("crc16calc"))
        return status
    except (Failure, OSError, subprocess.SubprocessError) as failure:  # e.g. a program not installed
        print("FAIL: " + str(failure))
        return 1
    finally:
        harness.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
