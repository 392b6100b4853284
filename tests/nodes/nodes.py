#!/usr/bin/env python3
"""Many nodes at once: the sample board with NODES node directories (32 unless told, at
most 256), one door per node, each with its own caller on a loopback TCP connection
(VANTOR_COM1=listen:127.0.0.1:PORT).

Every caller moves the bar with cursor keys, a little apart as a person types, runs the
node-status probe item (a command that marks the node busy in USERON.BBS while it copies
that file) and leaves through the Goodbye item. The run then shows, with figures:

  - every menu up;
  - every key answered, and how fast (the redraw of the item the key moved to): median,
    99th percentile and maximum, target p99 under 20 ms;
  - the CPU that all the waiting doors use together over 10 s (their time on a CPU from
    the scheduler) and how often they wake; target under 1 % of one core together;
  - the peak memory of every door;
  - the activity log, which all nodes share, holding every line whole, none interleaved;
  - every node's USERON.BBS record changed only by its own door, and put back afterwards;
  - every node's drop file and keyboard-buffer file its own.

    tests/nodes/nodes.py BUILD_DIR [NODES] [FIRST_PORT]

The waiting is measured over IDLE_SECONDS (10 unless set in the environment); with
SYSTEM_FILES=N the system folder holds N more files and another program changes it twice
a second while the doors wait, as on a live board. The doors
run on the CPUs the script may use: `taskset -c 0,1 tests/nodes/run.sh BUILD 256` puts
256 nodes on two cores.

With FIRST_PORT the callers use the ports FIRST_PORT to FIRST_PORT+NODES-1 on 127.0.0.1,
else ports the system hands out. The run stops itself after RUN_LIMIT seconds whatever
happens. Exit status 0 when every check held, 1 otherwise.
"""

import gc
import os
import random
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
USERON_SIZE = 214
EXITINFO_SIZE = 2363
TIME_REMAINING_AT = 1293
WAIT_SECONDS = float(os.environ.get("IDLE_SECONDS", "10"))
KEY_TIMEOUT = 10.0
MAX_NODES = 256
RUN_LIMIT = 600  # seconds; then every door is killed and the run fails
THINK_MS = (20, 80)  # the pause between a caller's keys
P99_TARGET_MS = 20.0
IDLE_TARGET_PERCENT = 1.0  # of one core, all waiting doors together
PROBE_RUNS = 4  # each run of the probe item adds a log line
MENU_BACK = b"Goodbye"  # an item of the menu that only a full redraw sends again

# The sample menu's first column: each cursor key is answered by the info text of the
# item the bar moves to.
INFO = {
    "M": b"Read and write messages",
    "F": b"Browse, download and upload files.",
    "B": b"Shows the bulletin screen, then returns here.",
    "T": b"Runs a command that shows the date to you, then returns here",
}
DOWN, UP = b"\x1b[B", b"\x1b[A"
KEYS = [(DOWN, "F"), (DOWN, "B"), (DOWN, "T"), (UP, "B"), (UP, "F"), (UP, "M")] * 3

PROBE_ITEM = (
    "\r\nITEM 44,13\r\n"
    "TEXT =  N  Node Status           \r\n"
    "HOTKEY = N\r\n"
    "INFO = Marks this node busy while it copies the node file.\r\n"
    "SPAWN = *UNode*N cp {system}USERON.BBS {snaps}useron.*N\r\n"
    "END\r\n"
)

LOG_LINE = re.compile(rb"^([>!]) (\d\d)-([A-Z][a-z]{2}) (\d\d):(\d\d):(\d\d) RA(\d{2,3}) (.*)$")


def fail(problems, text):
    problems.append(text)
    print("FAIL: " + text)


def free_ports(n):
    socks, ports = [], []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def node_board(sample, root, node):
    """The sample board's description for one node: a caller of its own on COM1."""
    text = sample
    text = text.replace("SystemDir = system", "SystemDir = %s/system" % root)
    text = text.replace("NodeDir = node1", "NodeDir = %s/node%d" % (root, node))
    text = re.sub(r"ComPort = COM0:.*", "ComPort = COM1:", text)
    text = text.replace("NodeNumber = 1", "NodeNumber = %d" % node)
    text = text.replace("BaudRate = 0", "BaudRate = 38400")
    text = text.replace('UserName = "Sample Caller"', 'UserName = "Caller %d"' % node)
    text = text.replace('Handle = "Sample"', 'Handle = "Node%d"' % node)
    return text


def useron_file(nodes):
    """One record per node: its caller, its line, and filler bytes that name the node, so
    that a write into the wrong record or a lost byte shows."""
    data = bytearray()
    for n in range(1, nodes + 1):
        rec = bytearray([n & 0xFF]) * USERON_SIZE
        name = ("Caller %d" % n).encode()
        rec[0] = len(name)
        rec[1 : 1 + len(name)] = name
        rec[72] = n & 0xFF
        rec[101] = 0
        idle = b"Idle"
        rec[103] = len(idle)
        rec[104 : 104 + len(idle)] = idle
        data += rec
    return bytes(data)


def strip_telnet(data):
    """Removes the telnet commands from the front of `data`: returns the text and the
    start of a command that has not fully arrived."""
    out, i, n = bytearray(), 0, len(data)
    while i < n:
        j = data.find(b"\xff", i)
        if j < 0:
            out += data[i:]
            return bytes(out), b""
        out += data[i:j]
        i = j
        if i + 1 >= n:
            break
        c = data[i + 1]
        if c == 255:
            out.append(255)
            i += 2
        elif 251 <= c <= 254:
            if i + 2 >= n:
                break
            i += 3
        elif c == 250:
            end = data.find(b"\xff\xf0", i)
            if end < 0:
                break
            i = end + 2
        else:
            i += 2
    return bytes(out), data[i:]


class Caller:
    def __init__(self, node, port):
        self.node = node
        self.port = port
        self.clean = bytearray()  # what the caller received, telnet commands removed
        self.pending = b""  # a telnet command still arriving
        self.sock = None
        self.latencies = []
        self.probes = 0
        self.menu_at = None
        self.error = None
        self.at_menu = threading.Event()
        self.go = threading.Event()
        self.keys_typed = threading.Event()
        self.probe = threading.Event()
        self.keys_done = threading.Event()
        self.leave = threading.Event()
        self.think = random.Random(node)

    def text(self):
        return self.clean

    def feed(self, chunk):
        # The received text is stripped as it comes, so that looking for an answer costs
        # only the new bytes: the figures are the doors', not this script's.
        text, self.pending = strip_telnet(self.pending + chunk)
        self.clean += text

    def read_until(self, want, start, timeout):
        end = time.monotonic() + timeout
        while self.clean.find(want, start) < 0:
            left = end - time.monotonic()
            if left <= 0:
                return False
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return False
            if not chunk:
                return self.clean.find(want, start) >= 0
            self.feed(chunk)
        return True

    def read_to_end(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.sock.settimeout(max(0.01, end - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except (socket.timeout, ConnectionResetError):
                return False
            if not chunk:
                return True
            self.feed(chunk)
        return False

    def run(self, snaps):
        try:
            end = time.monotonic() + 30
            while True:
                try:
                    self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=1)
                    break
                except OSError:
                    if time.monotonic() > end:
                        raise
                    time.sleep(0.05)
            if not self.read_until(INFO["M"], 0, 30):
                raise RuntimeError("the menu never came")
            self.menu_at = time.monotonic()
            self.at_menu.set()
            self.go.wait()
            for key, item in KEYS:
                time.sleep(self.think.uniform(*THINK_MS) / 1000.0)
                mark = len(self.text())
                sent = time.monotonic()
                self.sock.sendall(key)
                if not self.read_until(INFO[item], mark, KEY_TIMEOUT):
                    raise RuntimeError("no answer to a key moving to %s" % item)
                self.latencies.append((time.monotonic() - sent) * 1000.0)
            # The probes run child programs; the keys are timed while the other doors only
            # wait at their menus, so the two phases do not overlap.
            self.keys_typed.set()
            self.probe.wait(120)
            snap = os.path.join(snaps, "useron.%d" % self.node)
            for _ in range(PROBE_RUNS):
                if os.path.exists(snap):
                    os.unlink(snap)
                self.sock.sendall(b"N")
                end = time.monotonic() + KEY_TIMEOUT
                while not os.path.exists(snap) and time.monotonic() < end:
                    time.sleep(0.02)
                if not os.path.exists(snap):
                    raise RuntimeError("the probe item never ran")
                # The command has run; the whole menu screen comes back after it.
                mark = len(self.text())
                if not self.read_until(MENU_BACK, mark, KEY_TIMEOUT):
                    raise RuntimeError("the menu did not come back after the probe")
                self.probes += 1
            # The door's peak memory is read now, before it ends.
            self.keys_done.set()
            self.leave.wait(60)
            self.sock.sendall(b"G")
            if not self.read_to_end(KEY_TIMEOUT):
                raise RuntimeError("the line stayed open after Goodbye")
        except Exception as e:  # noqa: BLE001 - reported as the node's failure
            self.error = "node %d: %s" % (self.node, e)
            self.at_menu.set()
            self.keys_typed.set()
            self.keys_done.set()


def run_ns(pid):
    """Time on a CPU in nanoseconds, from the scheduler: finer than the clock ticks."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0


def status_figure(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return -1


def raise_open_files(nodes):
    """Each node takes a socket, a log file and the door's own descriptors here."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 64 + 8 * nodes
    if soft != resource.RLIM_INFINITY and soft < want:
        new = want if hard == resource.RLIM_INFINITY else min(want, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (new, hard))


def machine_ticks():
    with open("/proc/stat") as f:
        cpu = [int(v) for v in f.readline().split()[1:]]
    idle = cpu[3] + (cpu[4] if len(cpu) > 4 else 0)
    return sum(cpu), idle


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    nodes = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    first_port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    if not 1 <= nodes <= MAX_NODES:
        print("NODES must be 1 to %d" % MAX_NODES)
        return 2
    if first_port and not 1024 <= first_port <= 65535 - nodes:
        print("FIRST_PORT must leave room for %d ports below 65536" % nodes)
        return 2
    raise_open_files(nodes)
    # Many caller threads share one interpreter: a short switch interval keeps a thread
    # whose answer has come from waiting long for its turn.
    sys.setswitchinterval(0.0005)
    # Nor may a collection of the interpreter's garbage stop every caller at once.
    gc.disable()
    for prog in ("lumora", "lumora-board"):
        if not os.access(os.path.join(build, prog), os.X_OK):
            print("%s/%s is missing; build it first" % (build, prog))
            return 2
    problems = []
    root = tempfile.mkdtemp(prefix="lumora-nodes-")
    keep = os.environ.get("KEEP_NODES_BOARD")
    try:
        system = root + "/system/"
        snaps = root + "/snaps/"
        program = root + "/program/"
        os.makedirs(snaps)
        with open(os.path.join(SOURCE, "board", "sample.board")) as f:
            sample = f.read()
        for n in range(1, nodes + 1):
            desc = os.path.join(root, "node%d.board" % n)
            with open(desc, "w") as f:
                f.write(node_board(sample, root, n))
            subprocess.run(
                [os.path.join(build, "lumora-board"), desc, os.path.join(root, "out%d" % n)],
                check=True,
                stdout=subprocess.DEVNULL,
            )
        with open(system + "USERON.BBS", "wb") as f:
            f.write(useron_file(nodes))
        useron_before = open(system + "USERON.BBS", "rb").read()
        for i in range(int(os.environ.get("SYSTEM_FILES", "0"))):
            open(system + "F%05d.DAT" % i, "wb").close()

        # The program directory: the sample menus, a link to the program, the probe item.
        os.makedirs(program)
        for name in os.listdir(os.path.join(SOURCE, "board", "menus")):
            if name != "README":
                shutil.copy(os.path.join(SOURCE, "board", "menus", name), program)
        os.symlink(os.path.join(build, "lumora"), program + "lumora")
        with open(program + "MAIN.LUM", "a", newline="") as f:
            f.write(PROBE_ITEM.format(system=system, snaps=snaps))

        # One log for the whole board: every node's RA.LOG is the same file.
        log = root + "/RA.LOG"
        open(log, "wb").close()
        exitinfo_before = {}
        for n in range(1, nodes + 1):
            node_dir = "%s/node%d/" % (root, n)
            # A hard link: the door refuses to append to a log planted as a symbolic link.
            os.link(log, node_dir + "RA.LOG")
            exitinfo_before[n] = open(node_dir + "EXITINFO.BBS", "rb").read()

        if first_port:
            ports = list(range(first_port, first_port + nodes))
        else:
            ports = free_ports(nodes)
        callers = [Caller(n, ports[n - 1]) for n in range(1, nodes + 1)]
        procs = {}
        started = time.monotonic()
        for c in callers:
            node_dir = "%s/node%d/" % (root, c.node)
            env = {
                "PATH": "/usr/bin:/bin",
                "HOME": "/tmp",
                "LANG": "C.UTF-8",
                "RA": system,
                "VANTOR_COM1": "listen:127.0.0.1:%d" % c.port,
                "VANTOR_CONSOLE": "none",
                "VANTOR_KEYBUF": node_dir + "keys.out",
            }
            errors = open(node_dir + "stderr.txt", "wb")
            procs[c.node] = subprocess.Popen(
                [program + "lumora", "MAIN", node_dir],
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=errors,
                cwd=node_dir,
            )
        # However the run goes, it ends: after RUN_LIMIT seconds every door is killed.
        def stop_all():
            print("FAIL: the run took longer than %d s; every door is killed" % RUN_LIMIT)
            for p in procs.values():
                if p.poll() is None:
                    p.kill()
            os._exit(1)

        limit = threading.Timer(RUN_LIMIT, stop_all)
        limit.daemon = True
        limit.start()
        threads = [threading.Thread(target=c.run, args=(snaps,), daemon=True) for c in callers]
        for t in threads:
            t.start()
        for c in callers:
            c.at_menu.wait(60)
        ready = [c for c in callers if c.error is None and c.at_menu.is_set()]
        last = max((c.menu_at for c in ready), default=started)
        print(
            "%d of %d nodes show the menu, the last %.2f s after the first door was started"
            % (len(ready), nodes, last - started)
        )

        if len(ready) != nodes:
            fail(problems, "%d menus never came up" % (nodes - len(ready)))

        # All doors wait for their callers now: what does that cost?
        time.sleep(1.0)
        before = {n: run_ns(p.pid) for n, p in procs.items()}
        woke = {n: status_figure(p.pid, "voluntary_ctxt_switches") for n, p in procs.items()}
        total0, idle0 = machine_ticks()
        t0 = time.monotonic()
        changing = [system + "CHANGING.A", system + "CHANGING.Z"]
        if os.environ.get("SYSTEM_FILES"):
            open(changing[0], "wb").close()
            while time.monotonic() - t0 < WAIT_SECONDS:
                time.sleep(0.5)
                os.rename(changing[0], changing[1])
                changing.reverse()
        else:
            time.sleep(WAIT_SECONDS)
        wall = time.monotonic() - t0
        total1, idle1 = machine_ticks()
        used = {n: run_ns(p.pid) - before[n] for n, p in procs.items()}
        wakes = sum(
            status_figure(p.pid, "voluntary_ctxt_switches") - woke[n] for n, p in procs.items()
        )
        together = 100.0 * sum(used.values()) / 1e9 / wall
        busy = 100.0 * (1 - (idle1 - idle0) / max(1, total1 - total0))
        print(
            "waiting %.0f s: the %d doors together used %.3f%% of one core (target < %.1f%%; "
            "the most by one %.4f%%), waking %.2f times a minute each; the machine was "
            "%.1f%% busy (%d CPUs, the doors on %d)"
            % (
                wall,
                nodes,
                together,
                IDLE_TARGET_PERCENT,
                100.0 * max(used.values()) / 1e9 / wall,
                60.0 * wakes / nodes / wall,
                busy,
                os.cpu_count(),
                len(os.sched_getaffinity(0)),
            )
        )
        if together >= IDLE_TARGET_PERCENT:
            fail(problems, "the waiting doors together use %.2f%% of one core" % together)

        for c in callers:
            c.go.set()
        for c in callers:
            c.keys_typed.wait(120)
        for c in callers:
            c.probe.set()
        for c in callers:
            c.keys_done.wait(120)
        hwm = sorted(
            status_figure(p.pid, "VmHWM") for n, p in procs.items() if p.poll() is None
        )
        hwm = [k for k in hwm if k >= 0]
        if hwm:
            print(
                "peak memory (VmHWM) of %d doors: median %.2f MiB, most %.2f MiB"
                % (len(hwm), statistics.median(hwm) / 1024.0, hwm[-1] / 1024.0)
            )
        for c in callers:
            c.leave.set()
        for t in threads:
            t.join(120)
        for c in callers:
            if c.error:
                fail(problems, c.error)
        codes = {}
        end = time.monotonic() + 20  # for all of them together, so a stuck run stays short
        for n, p in procs.items():
            try:
                codes[n] = p.wait(max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                codes[n] = "killed"
        bad = {n: c for n, c in codes.items() if c != 0}
        if bad:
            fail(problems, "exit codes other than 0: %s" % bad)

        lat = sorted(x for c in callers for x in c.latencies)

        expected = nodes * len(KEYS)
        p99 = lat[max(0, -(-len(lat) * 99 // 100) - 1)] if lat else 0
        print(
            "keys: %d of %d answered; latency ms median %.2f, p99 %.2f (target < %.0f), "
            "max %.2f"
            % (
                len(lat),
                expected,
                statistics.median(lat) if lat else 0,
                p99,
                P99_TARGET_MS,
                lat[-1] if lat else 0,
            )
        )
        if len(lat) != expected:
            fail(problems, "%d keys went unanswered" % (expected - len(lat)))
        if lat and p99 >= P99_TARGET_MS:
            fail(problems, "p99 key latency %.1f ms" % p99)
        probes = sum(c.probes for c in callers)
        print("probe item: %d of %d runs came back to the menu" % (probes, nodes * PROBE_RUNS))

        # The shared log: whole lines only, each with its node's tag, three per node.
        data = open(log, "rb").read()
        lines = data.split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        per_node = {}
        broken = 0
        for line in lines:
            m = LOG_LINE.match(line)
            if not m or b"\r" in line or b"\n" in line:
                broken += 1
                continue
            per_node.setdefault(int(m.group(7)), []).append(m.group(8))
        per_call = 2 + PROBE_RUNS  # start, the probe's commands, end
        wrong = []
        for n in range(1, nodes + 1):
            texts = per_node.get(n, [])
            shell = [t for t in texts if t.startswith(b"DOS Shell : *UNode*N cp ")]
            if (
                len(texts) != per_call
                or not texts[0].endswith(b" Fired Up.")
                or len(shell) != PROBE_RUNS
                or texts[-1] != b"Hollinworth Engine terminated."
            ):
                wrong.append(n)
        print(
            "log: %d lines from %d nodes, %d not whole, %d nodes without exactly their "
            "%d lines in order" % (len(lines), len(per_node), broken, len(wrong), per_call)
        )
        if broken or wrong or len(lines) != per_call * nodes:
            fail(
                problems,
                "the shared log is not %d whole lines (nodes %s)" % (per_call * nodes, wrong),
            )

        # USERON.BBS: while its probe ran, each node's own record said busy with its own
        # word, and every other byte of that record was as the board wrote it; afterwards
        # the whole file is as it was.
        def record_state(data, m):
            """"idle", "busy" (status 255 with node m's own word) or "wrong"."""
            rec = data[(m - 1) * USERON_SIZE : m * USERON_SIZE]
            orig = useron_before[(m - 1) * USERON_SIZE : m * USERON_SIZE]
            if len(rec) != USERON_SIZE or rec[:101] != orig[:101] or rec[114:] != orig[114:]:
                return "wrong"
            text = rec[104 : 104 + rec[103]]
            if rec[101] == orig[101] and rec[102] == orig[102] and text == b"Idle":
                return "idle"
            if rec[101] == 255 and rec[102] == orig[102] and text == ("Node%d" % m).encode():
                return "busy"
            return "wrong"

        # Each snapshot was taken by node n's own command: its record says busy, and every
        # other record is idle or busy with its own node's word, never another's.
        useron_bad = []
        others_busy = 0
        for n in range(1, nodes + 1):
            path = snaps + "useron.%d" % n
            if not os.path.exists(path):
                useron_bad.append(n)
                continue
            snap = open(path, "rb").read()
            states = [record_state(snap, m) for m in range(1, nodes + 1)]
            if states[n - 1] != "busy" or "wrong" in states:
                useron_bad.append(n)
            others_busy += states.count("busy") - 1
        useron_after = open(system + "USERON.BBS", "rb").read()
        # A string's bytes beyond its length are undefined, so the status text is compared
        # as the text it holds.
        def as_written(data):
            out = bytearray(data)
            for at in range(0, len(out) - USERON_SIZE + 1, USERON_SIZE):
                length = out[at + 103]
                out[at + 104 + length : at + 114] = bytes(10 - length)
            return bytes(out)

        restored = as_written(useron_after) == as_written(useron_before)
        print(
            "USERON.BBS: %d of %d nodes saw their own record busy with their own word "
            "(and %d other nodes busy with theirs at that moment); file afterwards %s"
            % (
                nodes - len(useron_bad),
                nodes,
                others_busy,
                "as before" if restored else "CHANGED",
            )
        )
        if useron_bad:
            fail(problems, "USERON.BBS records wrong for nodes %s" % useron_bad)
        if not restored:
            fail(problems, "USERON.BBS not put back")

        # Drop files and the keyboard buffer: each node's own.
        drop_bad = []
        for n in range(1, nodes + 1):
            node_dir = "%s/node%d/" % (root, n)
            now = open(node_dir + "EXITINFO.BBS", "rb").read()
            old = exitinfo_before[n]
            name = ("Caller %d" % n).encode()
            same = len(now) == EXITINFO_SIZE and all(
                now[i] == old[i]
                for i in range(EXITINFO_SIZE)
                if i not in (TIME_REMAINING_AT, TIME_REMAINING_AT + 1)
            )
            own = now[241] == len(name) and now[242 : 242 + len(name)] == name
            keys = open(node_dir + "keys.out", "rb").read() if os.path.exists(
                node_dir + "keys.out"
            ) else b""
            does = open(system + "USERDOES.%d" % n, "rb").read() if os.path.exists(
                system + "USERDOES.%d" % n
            ) else b""
            if not (same and own and keys == b"G" and does.startswith(b"Browsing")):
                drop_bad.append(n)
        print(
            "drop files: %d of %d nodes kept their own EXITINFO.BBS, key and USERDOES"
            % (nodes - len(drop_bad), nodes)
        )
        if drop_bad:
            fail(problems, "drop files wrong for nodes %s" % drop_bad)

        for n in range(1, nodes + 1):
            err = open("%s/node%d/stderr.txt" % (root, n), "rb").read()
            if b"Sanitizer" in err or b"runtime error:" in err:
                fail(problems, "node %d: sanitizer report:\n%s" % (n, err.decode("latin1")))
    finally:
        if "limit" in locals():
            limit.cancel()
        for p in list(locals().get("procs", {}).values()):
            if p.poll() is None:
                p.kill()
        if keep:
            print("board kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("PASS" if not problems else "%d problem(s)" % len(problems))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
