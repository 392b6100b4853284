// lumora-bench: figures of the real program on a caller's socket, each printed with its
// target. Display throughput against a plain copy, key-to-redraw latency, idle CPU and
// wake-ups, start-up time and peak memory; then a waiting door's wake-ups a minute, a node
// message's way to the caller's screen, and start-up, a display and 200 waiting doors on a
// board whose folders hold 20000 files against one whose hold 10. `--full` measures idle
// CPU over a minute, not 10 s.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/bench/ansi_art.h"
#include "tests/bench/door_child.h"
#include "tools/boardwriter.h"

namespace {

using bench::Child;

constexpr int kItems = 12;  // the list items; the display item comes after them
constexpr int kLatencyKeys = 300;
constexpr int kStartRuns = 21;
constexpr int kDisplayRuns = 3;
constexpr int kCopyRuns = 5;

const std::string kDisplayText = "Show the art";
const int kDisplayItem = kItems;
const int kTotalItems = kItems + 1;

std::string ItemText(int i) {
    if (i == kDisplayItem) return kDisplayText;
    char buf[32];
    std::snprintf(buf, sizeof buf, "Bench item %02d", i + 1);
    return buf;
}
int ItemRow(int i) {
    return 3 + i;
}
// The bar's redraw ends with the item's text right after the cursor is placed on it; the
// menu screen itself puts a colour between the two, so it never matches.
std::string BarPattern(int i) {
    return "\x1b[" + std::to_string(ItemRow(i)) + ";5H" + ItemText(i);
}
std::string Script() {
    constexpr char kHotkeys[] = "0123456789ab";  // none of them is the display item's D
    static_assert(kItems < static_cast<int>(sizeof kHotkeys));
    std::string s =
        "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n";
    for (int i = 0; i < kItems; ++i) {
        s += "ITEM 5," + std::to_string(ItemRow(i)) + "\r\nTEXT = " + ItemText(i) +
             "\r\nHOTKEY = " + std::string(1, kHotkeys[i]) + "\r\nEND\r\n";
    }
    s += "ITEM 5," + std::to_string(ItemRow(kDisplayItem)) + "\r\nTEXT = " + kDisplayText +
         "\r\nHOTKEY = D\r\nDISPLAY = BIG\r\nEND\r\n";
    return s;
}

std::string MenuScreen() {
    std::string s = "\x1b[0;37;40m\x1b[2J\x1b[1;1H\x1b[1;33;44m  The bench board  \x1b[0m";
    for (int i = 0; i < kItems; ++i)
        s += "\x1b[" + std::to_string(ItemRow(i)) + ";5H\x1b[0;36m" + ItemText(i);
    s += "\x1b[" + std::to_string(ItemRow(kDisplayItem)) + ";5H\x1b[0;36m" + kDisplayText;
    s += "\x1b[20;1H\x1b[0;37mChoose:";
    return s;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// A temporary board with two copies of the program: as built, and one whose settings
// block says ExtCharDelay 0 (the sysop's setup screen can set that too).
struct Board {
    std::string root, nodeDir, systemDir, program, programNoDelay, artPath;
    std::size_t artBytes = 0;
};

// `files` more files in each of the node, system and program folders, as on a live board.
bool AddFiles(const std::string& dir, std::size_t files) {
    for (std::size_t i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%05zu.DAT", i);
        if (!WriteFile(dir + name, "x")) return false;
    }
    return true;
}

bool MakeBoard(const std::string& buildDir, std::size_t artBytes, Board& b, std::string& error,
               std::size_t files = 0) {
    char tmpl[] = "/tmp/lumora-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "mkdtemp failed";
        return false;
    }
    b.root = std::string(tmpl) + "/";
    const std::string description =
        "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
        "NodeNumber = 1\n[EXITINFO.BBS]\nBaudRate = 38400\nSecurity = 100\n"
        "UserName = \"Bench Caller\"\nTimeRemaining = 120\nAttributes1 = 0x08\n";
    vantor::BoardDescription d;
    vantor::BoardDirs dirs;
    plat::Status written = vantor::ParseBoardDescription(description, d);
    if (written.Ok()) written = vantor::WriteBoard(d, b.root, dirs);
    if (!written.Ok()) {
        error = written.Text();
        return false;
    }
    b.nodeDir = dirs.nodeDir;
    b.systemDir = dirs.systemDir;
    const std::string programDir = b.root + "program/";
    std::error_code ec;
    std::filesystem::create_directories(programDir, ec);
    b.program = programDir + "lumora";
    b.programNoDelay = programDir + "lumora-nodelay";
    for (const std::string& to : {b.program, b.programNoDelay}) {
        std::filesystem::copy_file(buildDir + "/lumora", to, ec);
        if (ec) {
            error = "cannot copy " + buildDir + "/lumora: " + ec.message();
            return false;
        }
    }
    // This program is built from the same sources, so its block holds the same bytes.
    std::uint8_t settings[plat::kSettingsBytes];
    std::memcpy(settings, plat::SettingsBlock(), sizeof settings);
    settings[2] = 0;  // ExtCharDelay
    if (plat::Status patched = plat::PatchSettingsBlock(b.programNoDelay, settings);
        !patched.Ok()) {
        error = patched.Text();
        return false;
    }

    const std::string art = bench::MakeAnsiArt(artBytes);
    b.artPath = programDir + "BIG.ANS";
    b.artBytes = art.size();
    if (!WriteFile(programDir + "MAIN.LUM", Script()) ||
        !WriteFile(programDir + "MENU.ANS", MenuScreen()) || !WriteFile(b.artPath, art) ||
        !WriteFile(b.nodeDir + "RA.LOG", "") || !AddFiles(b.nodeDir, files) ||
        !AddFiles(b.systemDir, files) || !AddFiles(programDir, files)) {
        error = "cannot write the board's files";
        return false;
    }
    std::filesystem::create_directories(b.systemDir + "SEMA", ec);
    return true;
}

bench::ChildOptions Options(const Board& b, const std::string& program, bool console) {
    bench::ChildOptions o;
    o.program = program;
    o.args = {"MAIN", b.nodeDir};
    o.env["RA"] = b.systemDir;
    // The door's own timers run from a set date at real speed.
    o.env["VANTOR_CLOCK"] = "1996-12-21T15:07:00";
    o.localConsole = console;
    return o;
}

// Starts a session and waits for the first bar; false with a reason otherwise.
bool StartSession(const bench::ChildOptions& o, Child& c, std::string& error) {
    if (!bench::StartChild(o, c, error)) return false;
    if (bench::WaitForText(c, BarPattern(0), 0, 10000) == 0) {
        error = "the menu's first bar never arrived";
        bench::KillChild(c);
        return false;
    }
    return true;
}

// Leaves through the exempt key; false when the program did not end with code 0.
bool EndSession(Child& c) {
    bench::CallerSend(c, "!");
    return bench::WaitChild(c, 10000) == 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size()));
    return v[std::min(at, v.size() - 1)];
}

const char* Verdict(bool pass) {
    return pass ? "PASS" : "MISS";
}

// The display: the caller chooses the display item, and the time runs until the last byte
// of the art has arrived. MB/s of the file's size; empty when it failed.
std::vector<double> DisplayRuns(const Board& b, bool console, long long* hwmKiB,
                                std::string& error) {
    std::vector<double> rates;
    Child c;
    if (!StartSession(Options(b, b.program, console), c, error)) return rates;
    for (int run = 0; run < kDisplayRuns; ++run) {
        const std::size_t from = c.received.size();
        const std::int64_t t0 = bench::NowNs();
        bench::CallerSend(c, "D");
        const std::int64_t t1 = bench::WaitForText(c, bench::kArtEndMarker, from, 30000);
        if (t1 == 0) {
            error = "the art never arrived in full (" + std::to_string(c.received.size() - from) +
                    " of " + std::to_string(b.artBytes) + " bytes)";
            bench::KillChild(c);
            return {};
        }
        rates.push_back(static_cast<double>(b.artBytes) / 1e6 /
                        (static_cast<double>(t1 - t0) / 1e9));
        // The menu comes back after the display; give it its redraw before the next run.
        bench::Pump(c, 200);
        c.received.clear();
    }
    if (hwmKiB) *hwmKiB = bench::StatusFigure(c.pid, "VmHWM");
    if (!EndSession(c)) error = "the program did not end cleanly after the display";
    return rates;
}

// The same bytes copied plainly to the same kind of socket and read by the same reader.
std::vector<double> PlainCopyRuns(const Board& b, std::string& error) {
    std::vector<double> rates;
    for (int run = 0; run < kCopyRuns; ++run) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
            error = "socketpair failed";
            return {};
        }
        plat::Fd readerEnd(sv[0]);
        plat::Fd writerEnd(sv[1]);
        plat::Pipe go;
        if (!plat::MakePipe(go, 0)) {
            error = "pipe failed";
            return {};
        }
        const int pid = fork();
        if (pid < 0) {
            error = "fork failed";
            return {};
        }
        if (pid == 0) {
            readerEnd.Reset();
            go.write.Reset();
            char start;
            if (read(go.read.Get(), &start, 1) != 1) _exit(1);
            std::FILE* f = std::fopen(b.artPath.c_str(), "rb");
            if (!f) _exit(1);
            static char buf[1 << 16];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
                std::size_t done = 0;
                while (done < n) {
                    const ssize_t w = write(writerEnd.Get(), buf + done, n - done);
                    if (w <= 0) _exit(1);
                    done += static_cast<std::size_t>(w);
                }
            }
            _exit(0);
        }
        writerEnd.Reset();
        go.read.Reset();
        Child reader;
        reader.pid = pid;
        reader.callerFd = std::move(readerEnd);
        const std::int64_t t0 = bench::NowNs();
        if (write(go.write.Get(), "g", 1) != 1) error = "pipe write failed";
        go.write.Reset();
        const std::int64_t t1 = bench::WaitForText(reader, bench::kArtEndMarker, 0, 60000);
        bench::WaitChild(reader, 5000);
        if (t1 == 0) {
            error = "the plain copy did not arrive";
            return {};
        }
        rates.push_back(static_cast<double>(b.artBytes) / 1e6 /
                        (static_cast<double>(t1 - t0) / 1e9));
    }
    return rates;
}

// Cursor-down keys, each sent after a short pause like a caller's typing, timed from the
// write of the key to the read that brought the end of the bar's redraw. Milliseconds.
std::vector<double> LatencyRuns(const Board& b, const std::string& program, long long* hwmKiB,
                                std::string& error) {
    std::vector<double> ms;
    Child c;
    if (!StartSession(Options(b, program, false), c, error)) return ms;
    int current = 0;
    unsigned pause = 1;
    for (int k = 0; k < kLatencyKeys; ++k) {
        pause = (pause * 7 + 3) % 5;  // 0 to 4 ms between keys
        bench::Pump(c, static_cast<int>(pause) + 1);
        current = (current + 1) % kTotalItems;
        const std::string expect = BarPattern(current);
        const std::size_t from = c.received.size();
        const std::int64_t t0 = bench::NowNs();
        bench::CallerSend(c, "\x1b[B");
        const std::int64_t t1 = bench::WaitForText(c, expect, from, 5000);
        if (t1 == 0) {
            error = "no redraw for key " + std::to_string(k + 1);
            bench::KillChild(c);
            return {};
        }
        ms.push_back(static_cast<double>(t1 - t0) / 1e6);
        if (c.received.size() > (1u << 20)) c.received.clear();
    }
    if (hwmKiB) *hwmKiB = bench::StatusFigure(c.pid, "VmHWM");
    if (!EndSession(c)) error = "the program did not end cleanly after the keys";
    return ms;
}

// How the caller's terminal meets the door's question at the start of a call.
enum class Probe {
    Set,       // the line says what the terminal is: nothing is asked
    Answered,  // an xterm-like terminal that answers each request at once
    Silent,    // a terminal that never answers
};

// Starts a session whose caller answers the terminal probe as an 80-column xterm-like
// terminal would, and waits for the first bar.
bool StartAnswering(const bench::ChildOptions& o, Child& c, std::string& error) {
    if (!bench::StartChild(o, c, error)) return false;
    constexpr std::string_view kRequest = "\x1b[6n";
    const char* const kAnswers[] = {"\x1b[1;2R", "\x1b[1;80R", "\x1b[1;80R"};
    std::size_t asked = 0;
    std::size_t from = 0;
    const std::int64_t end = bench::NowNs() + 10'000'000'000LL;
    while (bench::NowNs() < end) {
        bench::Pump(c, 5);
        for (std::size_t at;
             asked < 3 && (at = c.received.find(kRequest, from)) != std::string::npos;) {
            bench::CallerSend(c, kAnswers[asked++]);
            from = at + kRequest.size();
        }
        if (c.received.find(BarPattern(0), from) != std::string::npos) return true;
    }
    error = "the menu's first bar never arrived";
    bench::KillChild(c);
    return false;
}

// A fork and exec of /bin/true, in milliseconds.
double TrivialRun() {
    const std::int64_t t0 = bench::NowNs();
    const int pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        char* envp[] = {nullptr};
        execve("/bin/true", argv, envp);
        _exit(127);
    }
    waitpid(pid, nullptr, 0);
    return static_cast<double>(bench::NowNs() - t0) / 1e6;
}

// Start to the first bar, in milliseconds; with `trivial`, each run is followed by one of
// /bin/true, so that whatever else the machine does weighs on both alike.
bool StartupRuns(const Board& b, Probe probe, std::vector<double>& lumora, std::string& error,
                 std::vector<double>* trivial = nullptr) {
    for (int run = 0; run < kStartRuns; ++run) {
        Child c;
        bench::ChildOptions o = Options(b, b.program, false);
        if (probe != Probe::Set) o.env["VANTOR_COM1"] = "fd:3";
        const std::int64_t t0 = bench::NowNs();
        const bool started =
            probe == Probe::Answered ? StartAnswering(o, c, error) : StartSession(o, c, error);
        if (!started) return false;
        lumora.push_back(static_cast<double>(bench::NowNs() - t0) / 1e6);
        if (!EndSession(c)) {
            error = "the program did not end cleanly";
            return false;
        }
        if (trivial) trivial->push_back(TrivialRun());
    }
    return true;
}

struct IdleFigures {
    double statPercent = -1;   // from utime + stime
    double schedPercent = -1;  // from the scheduler's run time
    double wakeups = -1;       // times a second it gave up the CPU of its own accord
};

// Two sessions, headless and with a console on a pty, waiting at the menu side by side.
bool IdleRuns(const Board& b, int seconds, IdleFigures& headless, IdleFigures& console,
              std::string& error) {
    Child c[2];
    if (!StartSession(Options(b, b.program, false), c[0], error) ||
        !StartSession(Options(b, b.program, true), c[1], error)) {
        bench::KillChild(c[0]);
        return false;
    }
    const std::int64_t settle = bench::NowNs() + 1000000000;
    while (bench::NowNs() < settle) {
        bench::Pump(c[0], 20);
        bench::Pump(c[1], 20);
    }
    // Every sleep in the kernel ends in a voluntary context switch, so their count is the
    // count of the program's wake-ups.
    long long ticks0[2], run0[2], switches0[2];
    for (int i = 0; i < 2; ++i) {
        ticks0[i] = bench::CpuTicks(c[i].pid);
        run0[i] = bench::SchedRunNs(c[i].pid);
        switches0[i] = bench::StatusFigure(c[i].pid, "voluntary_ctxt_switches");
    }
    const std::int64_t t0 = bench::NowNs();
    const std::int64_t end = t0 + static_cast<std::int64_t>(seconds) * 1000000000;
    while (bench::NowNs() < end) {
        bench::Pump(c[0], 50);
        bench::Pump(c[1], 50);
        c[0].received.clear();
        c[1].received.clear();
    }
    const double wall = static_cast<double>(bench::NowNs() - t0) / 1e9;
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    IdleFigures* out[2] = {&headless, &console};
    for (int i = 0; i < 2; ++i) {
        const long long ticks1 = bench::CpuTicks(c[i].pid);
        const long long run1 = bench::SchedRunNs(c[i].pid);
        if (ticks0[i] >= 0 && ticks1 >= 0)
            out[i]->statPercent = static_cast<double>(ticks1 - ticks0[i]) / hz / wall * 100;
        if (run0[i] >= 0 && run1 >= 0)
            out[i]->schedPercent = static_cast<double>(run1 - run0[i]) / 1e9 / wall * 100;
        const long long switches1 = bench::StatusFigure(c[i].pid, "voluntary_ctxt_switches");
        if (switches0[i] >= 0 && switches1 >= 0)
            out[i]->wakeups = static_cast<double>(switches1 - switches0[i]) / wall;
    }
    const bool ended = EndSession(c[0]) & EndSession(c[1]);
    if (!ended) error = "a waiting session did not end cleanly";
    return ended;
}

// The display item chosen right after a file was added to the display's folder, as on a
// board where other programs write there; milliseconds from the key to the art's end.
bool DisplayAfterChangeRuns(const Board& b, std::vector<double>& ms, std::string& error) {
    Child c;
    if (!StartSession(Options(b, b.program, false), c, error)) return false;
    const std::string folder = plat::HostDirectoryOf(b.artPath);
    for (int run = 0; run < kStartRuns; ++run) {
        bench::Pump(c, 100);  // the menu is back from the display before
        WriteFile(folder + "CHANGE" + std::to_string(run) + ".TMP", "x");
        const std::size_t from = c.received.size();
        const std::int64_t t0 = bench::NowNs();
        bench::CallerSend(c, "D");
        const std::int64_t t1 = bench::WaitForText(c, bench::kArtEndMarker, from, 10000);
        if (t1 == 0) {
            error = "the display never arrived";
            bench::KillChild(c);
            return false;
        }
        ms.push_back(static_cast<double>(t1 - t0) / 1e6);
    }
    if (!EndSession(c)) error = "the program did not end cleanly after the displays";
    return error.empty();
}

// A node message that another node writes (a file made under another name and renamed in,
// or written in place) while the caller waits at the menu, to its text on the caller's
// screen; milliseconds.
bool NodeMessageRuns(const Board& b, std::vector<double>& ms, std::string& error) {
    Child c;
    if (!StartSession(Options(b, b.program, false), c, error)) return false;
    bench::Pump(c, 3000);  // the door has settled into its wait
    const std::string sema = b.systemDir + "SEMA/";
    for (int run = 0; run < 6; ++run) {
        bench::Pump(c, 1500);
        const std::string text = "Message " + std::to_string(run) + " from node 2";
        const std::size_t from = c.received.size();
        const std::int64_t t0 = bench::NowNs();
        if (run % 2 == 0) {
            WriteFile(sema + "MSG.TMP", text);
            std::filesystem::rename(sema + "MSG.TMP", sema + "NODE1.RA");
        } else {
            WriteFile(sema + "NODE1.RA", text);
        }
        const std::int64_t t1 = bench::WaitForText(c, text, from, 10000);
        if (t1 == 0) {
            error = "the node message never arrived";
            bench::KillChild(c);
            return false;
        }
        ms.push_back(static_cast<double>(t1 - t0) / 1e6);
    }
    if (!EndSession(c)) error = "the program did not end cleanly after the node messages";
    return error.empty();
}

struct CrowdFigures {
    double cpuPercent = -1;  // of one core, all the doors together
    double privateKiB = -1;  // median of the doors
    double wakeups = -1;     // a minute, each door
};

// `doors` doors of one board waiting at the menu side by side while another program
// changes the system folder twice a second (a file renamed back and forth); with
// `twoCores` the doors run on the first two CPUs only, as under `taskset -c 0,1`.
bool CrowdRuns(const Board& b, int doors, int seconds, CrowdFigures& f, std::string& error,
               bool twoCores = false) {
    std::vector<Child> c(static_cast<std::size_t>(doors));
    auto killAll = [&] {
        for (Child& child : c) bench::KillChild(child);
    };
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(0, &two);
    CPU_SET(1, &two);
    for (Child& child : c) {
        if (!StartSession(Options(b, b.program, false), child, error)) {
            killAll();
            return false;
        }
        if (twoCores) sched_setaffinity(child.pid, sizeof two, &two);
    }
    const int changer = fork();
    if (changer == 0) {
        const std::string a = b.systemDir + "CHANGING.A", z = b.systemDir + "CHANGING.Z";
        WriteFile(a, "x");
        for (bool there = true;; there = !there) {
            usleep(500'000);
            std::rename(there ? a.c_str() : z.c_str(), there ? z.c_str() : a.c_str());
        }
    }
    const std::int64_t settle = bench::NowNs() + 2'000'000'000LL;
    while (bench::NowNs() < settle)
        for (Child& child : c) bench::Pump(child, 0);
    std::vector<long long> run0, switches0;
    for (Child& child : c) {
        run0.push_back(bench::SchedRunNs(child.pid));
        switches0.push_back(bench::StatusFigure(child.pid, "voluntary_ctxt_switches"));
    }
    const std::int64_t t0 = bench::NowNs();
    const std::int64_t end = t0 + static_cast<std::int64_t>(seconds) * 1'000'000'000LL;
    while (bench::NowNs() < end) {
        for (Child& child : c) {
            bench::Pump(child, 0);
            child.received.clear();
        }
        usleep(100'000);
    }
    const double wall = static_cast<double>(bench::NowNs() - t0) / 1e9;
    long long ns = 0, switches = 0;
    std::vector<double> kib;
    for (std::size_t i = 0; i < c.size(); ++i) {
        ns += bench::SchedRunNs(c[i].pid) - run0[i];
        switches += bench::StatusFigure(c[i].pid, "voluntary_ctxt_switches") - switches0[i];
        kib.push_back(static_cast<double>(bench::PrivateKiB(c[i].pid)));
    }
    kill(changer, SIGKILL);
    waitpid(changer, nullptr, 0);
    f.cpuPercent = static_cast<double>(ns) / 1e9 / wall * 100;
    f.privateKiB = Median(kib);
    f.wakeups = static_cast<double>(switches) / static_cast<double>(doors) / wall * 60;
    killAll();
    return true;
}

void PrintFailure(const char* what, const std::string& error) {
    std::printf("   %-34s FAILED: %s\n", what, error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    std::string buildDir = VANTOR_BINARY_DIR;
    std::size_t artMiB = 4;
    bool keep = false;  // the temporary board stays, for profiling its program copies
    int only = 0;       // one figure only, 1 to 6; 0 for all
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            full = true;
        } else if (std::strcmp(argv[i], "--build") == 0 && i + 1 < argc) {
            buildDir = argv[++i];
        } else if (std::strcmp(argv[i], "--art-mib") == 0 && i + 1 < argc) {
            artMiB = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = std::atoi(argv[++i]);
        } else {
            std::fprintf(
                stderr,
                "usage: lumora-bench [--full] [--build DIR] [--art-mib N] [--only 1-6] [--keep]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    Board b;
    std::string error;
    if (!MakeBoard(buildDir, artMiB << 20, b, error)) {
        std::fprintf(stderr, "lumora-bench: %s\n", error.c_str());
        return 1;
    }
    std::printf("Lumora benchmarks: %s/lumora, %.1f MiB of generated ANSI art\n\n",
                buildDir.c_str(), static_cast<double>(b.artBytes) / (1 << 20));
    int misses = 0, failures = 0;
    auto verdict = [&](bool pass) {
        if (!pass) ++misses;
        return Verdict(pass);
    };

    auto wanted = [&](int n) { return only == 0 || only == n; };
    long long hwmDisplay = -1, hwmKeys = -1;

    if (wanted(1)) {
        std::printf("1. Display pipeline throughput (item with DISPLAY to an ANSI caller)\n");
        std::string e;
        const std::vector<double> copy = PlainCopyRuns(b, e);
        if (copy.empty()) {
            PrintFailure("plain copy", e);
            ++failures;
        } else {
            std::printf("   %-34s %9.1f MB/s  (median of %d)\n", "plain copy to a socket",
                        Median(copy), kCopyRuns);
        }
        for (bool console : {false, true}) {
            if (copy.empty()) break;
            const std::vector<double> rates =
                DisplayRuns(b, console, console ? nullptr : &hwmDisplay, e);
            const char* label = console ? "lumora, console on a pty" : "lumora, headless console";
            if (rates.empty()) {
                PrintFailure(label, e);
                ++failures;
                continue;
            }
            const double ratio = Median(rates) / Median(copy);
            std::printf("   %-34s %9.1f MB/s  ratio %.3f  target >= 0.25  %s\n", label,
                        Median(rates), ratio, verdict(ratio >= 0.25));
        }
        std::printf("\n");
    }

    if (wanted(2)) {
        std::printf("2. Cursor key to the last byte of the bar's redraw (%d keys)\n", kLatencyKeys);
        for (bool noDelay : {false, true}) {
            std::string e;
            const std::vector<double> ms = LatencyRuns(b, noDelay ? b.programNoDelay : b.program,
                                                       noDelay ? nullptr : &hwmKeys, e);
            const std::string label =
                noDelay
                    ? "ExtCharDelay 0"
                    : "ExtCharDelay " + std::to_string(plat::SettingsBlock()[2]) + " (as built)";
            if (ms.empty()) {
                PrintFailure(label.c_str(), e);
                ++failures;
                continue;
            }
            const double med = Median(ms);
            std::printf("   %-34s median %7.3f ms  p99 %7.3f ms  target < 1 ms  %s\n",
                        label.c_str(), med, Percentile(ms, 99), verdict(med < 1.0));
        }
        std::printf("\n");
    }

    if (wanted(3)) {
        const int seconds = full ? 60 : 10;
        std::printf("3. CPU and wake-ups of a menu waiting for a key, over %d s of real time\n",
                    seconds);
        IdleFigures headless, console;
        std::string e;
        if (!IdleRuns(b, seconds, headless, console, e)) {
            PrintFailure("idle", e);
            ++failures;
        } else {
            for (int i = 0; i < 2; ++i) {
                const IdleFigures& f = i ? console : headless;
                std::printf(
                    "   %-34s %6.3f %% of a core (scheduler: %6.3f %%)  target < 0.5 %%  %s\n",
                    i ? "console on a pty" : "headless console", f.statPercent, f.schedPercent,
                    verdict(f.statPercent >= 0 && f.statPercent < 0.5));
            }
            for (int i = 0; i < 2; ++i) {
                const IdleFigures& f = i ? console : headless;
                std::printf("   %-34s %6.2f a second  target <= 1  %s\n",
                            i ? "wake-ups, console on a pty" : "wake-ups, headless console",
                            f.wakeups, verdict(f.wakeups >= 0 && f.wakeups <= 1.0));
            }
        }
        std::printf("\n");
    }

    if (wanted(4)) {
        std::printf("4. Start-up to the first bar (median of %d)\n", kStartRuns);
        std::vector<double> lumora, answered, silent, trivial;
        std::string e;
        if (!StartupRuns(b, Probe::Set, lumora, e, &trivial) ||
            !StartupRuns(b, Probe::Answered, answered, e) ||
            !StartupRuns(b, Probe::Silent, silent, e)) {
            PrintFailure("start-up", e);
            ++failures;
        } else {
            const double extra = Median(lumora) - Median(trivial);
            std::printf("   %-34s %8.2f ms\n", "lumora, terminal set on the line", Median(lumora));
            std::printf("   %-34s %8.2f ms  (the probe adds %.2f ms)\n",
                        "lumora, a terminal that answers", Median(answered),
                        Median(answered) - Median(lumora));
            std::printf("   %-34s %8.2f ms  (the probe adds %.2f ms, bound 300 ms)\n",
                        "lumora, a terminal that is silent", Median(silent),
                        Median(silent) - Median(lumora));
            std::printf("   %-34s %8.2f ms  (lumora is %.1f times that)\n", "/bin/true",
                        Median(trivial), Median(lumora) / Median(trivial));
            std::printf("   %-34s %8.2f ms  target <= 1.5 ms  %s\n", "lumora beyond /bin/true",
                        extra, verdict(extra <= 1.5));
        }
        std::printf("\n");
    }

    if (wanted(6)) {
        std::printf("6. A door that waits, and folders of many files\n");
        std::string e;
        IdleFigures headless, console;
        if (!IdleRuns(b, 60, headless, console, e)) {
            PrintFailure("wake-ups", e);
            ++failures;
        } else {
            for (int i = 0; i < 2; ++i) {
                const double perMinute = (i ? console : headless).wakeups * 60;
                std::printf(
                    "   %-44s %7.1f  target <= 2  %s\n",
                    i ? "wake-ups a minute, console on a pty" : "wake-ups a minute, headless",
                    perMinute, verdict(perMinute >= 0 && perMinute <= 2));
            }
        }
        std::vector<double> message;
        if (!NodeMessageRuns(b, message, e)) {
            PrintFailure("node message", e);
            ++failures;
        } else {
            const double worst = *std::max_element(message.begin(), message.end());
            std::printf("   %-44s %7.2f ms  most %.2f ms  target < 100 ms  %s\n",
                        "node message to the caller's screen", Median(message), worst,
                        verdict(worst < 100));
        }
        // Boards whose node, system and program folders hold 10 and 20000 more files.
        const std::size_t counts[2] = {10, 20000};
        Board folders[2];
        double start[2] = {-1, -1}, display[2] = {-1, -1};
        CrowdFigures crowd[2];
        const int doors = 200;
        for (int i = 0; i < 2; ++i) {
            if (!MakeBoard(buildDir, 512, folders[i], e, counts[i])) {
                PrintFailure("folder board", e);
                ++failures;
                continue;
            }
            std::vector<double> starts, shows, unused;
            if (StartupRuns(folders[i], Probe::Set, starts, e, &unused))
                start[i] = Median(starts);
            else
                PrintFailure("start-up", e);
            if (DisplayAfterChangeRuns(folders[i], shows, e))
                display[i] = Median(shows);
            else
                PrintFailure("display after a change", e);
            if (!CrowdRuns(folders[i], doors, full ? 120 : 60, crowd[i], e))
                PrintFailure("waiting doors", e);
        }
        for (int i = 0; i < 2; ++i) {
            std::printf("   %-44s %7.2f ms\n",
                        (std::string("start-up, ") + std::to_string(counts[i]) + " files").c_str(),
                        start[i]);
        }
        std::printf("   %-44s %+7.2f ms  target < +1 ms  %s\n", "start-up, 20000 beyond 10",
                    start[1] - start[0], verdict(start[0] >= 0 && start[1] - start[0] < 1));
        for (int i = 0; i < 2; ++i) {
            const bool big = i == 1;
            std::printf("   %-44s %7.3f ms%s%s\n",
                        (std::string("display after its folder changed, ") +
                         std::to_string(counts[i]) + " files")
                            .c_str(),
                        display[i], big ? "  target < 0.5 ms  " : "",
                        big ? verdict(display[i] >= 0 && display[i] < 0.5) : "");
        }
        for (int i = 0; i < 2; ++i) {
            std::printf(
                "   %-44s %7.3f %% of a core  %7.0f KiB private each  %.1f wake-ups a "
                "minute\n",
                (std::to_string(doors) + " doors waiting, " + std::to_string(counts[i]) +
                 "-file system folder")
                    .c_str(),
                crowd[i].cpuPercent, crowd[i].privateKiB, crowd[i].wakeups);
        }
        if (crowd[0].cpuPercent > 0 && crowd[0].privateKiB > 0) {
            const double cpu = crowd[1].cpuPercent / crowd[0].cpuPercent;
            const double mem = crowd[1].privateKiB / crowd[0].privateKiB;
            std::printf("   %-44s CPU %.2fx  memory %.2fx  target <= 1.2x both  %s\n",
                        "20000 files against 10", cpu, mem, verdict(cpu <= 1.2 && mem <= 1.2));
        }
        // Waiting doors on all cores and on two, on the board of small folders.
        struct Many {
            int doors;
            bool twoCores;
        } many[] = {{256, false}, {200, true}, {256, true}};
        for (const Many& m : many) {
            CrowdFigures figures;
            if (folders[0].root.empty() ||
                !CrowdRuns(folders[0], m.doors, full ? 120 : 60, figures, e, m.twoCores)) {
                PrintFailure("waiting doors", e);
                continue;
            }
            const bool target = m.doors == 256 && m.twoCores;
            std::printf("   %-44s %7.3f %% of a core%s%s\n",
                        (std::to_string(m.doors) + " doors waiting, " +
                         (m.twoCores ? "on 2 cores" : "on all cores"))
                            .c_str(),
                        figures.cpuPercent, target ? "  target < 0.1 %  " : "",
                        target ? verdict(figures.cpuPercent >= 0 && figures.cpuPercent < 0.1) : "");
        }
        for (Board& f : folders) {
            std::error_code ec;
            if (!f.root.empty() && !keep) std::filesystem::remove_all(f.root, ec);
        }
        std::printf("\n");
    }

    // The peak memory figures come from the sessions of the first two measurements.
    if (wanted(1) || wanted(2)) {
        std::printf("5. Peak memory of a session (VmHWM near its end)\n");
        const long long limitKiB = 8 * 1024;
        for (int i = 0; i < 2; ++i) {
            if (!wanted(i ? 2 : 1)) continue;
            const long long kib = i ? hwmKeys : hwmDisplay;
            const char* label = i ? "after the cursor keys" : "after three displays of the art";
            if (kib < 0) {
                PrintFailure(label, "no figure");
                ++failures;
                continue;
            }
            std::printf("   %-34s %8.2f MiB  target < 8 MiB  %s\n", label,
                        static_cast<double>(kib) / 1024, verdict(kib < limitKiB));
        }
        std::printf("\n");
    }

    std::error_code ec;
    if (keep)
        std::printf("the board is kept in %s\n", b.root.c_str());
    else
        std::filesystem::remove_all(b.root, ec);
    std::printf("%d target(s) missed, %d measurement(s) failed\n", misses, failures);
    return failures ? 1 : 0;
}
