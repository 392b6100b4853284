// The platform layer: the services that a DOS door took from DOS, the BIOS, the FOSSIL
// driver and video memory, provided on Linux. Everything above this header is plain,
// single-threaded code; only platform/ touches the operating system.
//
// Conventions of this header:
//  - DOS-style path strings ("C:\RA\NODE1\DOOR.SYS", "/bbs/node1\door.sys") go in; the
//    resolver turns them into host paths.
//  - Functions that can fail return a Status (or a Result with the value), which says
//    what failed and why; the run-time errors alone end the program instead.
//  - Screen coordinates are 1-based; the window is given in absolute screen cells and
//    the cursor is relative to the window, as the DOS console had it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace plat {

// ---------------------------------------------------------------------------------------
// Process: start, end, run-time errors, signals, environment.

// Sets up the layer from the command line and the VANTOR_* variables: the local console
// (raw mode, renderer), signal handling and the clock. Problems with a setting are
// returned as one-line messages (without the leading mark) for the caller to print as
// start-up problems; an empty vector means every setting was usable.
std::vector<std::string> Init(int argc, char** argv);

// The last step of every ordinary end, taken by the program's main just before it returns
// its exit code: hands the caller line over, flushes it and the local screen, and puts the
// local terminal back in its original mode.
void ReleaseHost();

// A run-time error: one line on the console, the sysop's terminal and a terminal caller
// line restored, exit with `code` (100 read failure, 101 write failure, 203 heap
// exhausted). No shut-down steps run.
[[noreturn]] void RuntimeError(int code, std::string_view what);

constexpr int kErrorRead = 100;
constexpr int kErrorWrite = 101;
constexpr int kErrorHeap = 203;

// Command-line parameter n as DOS passed it; parameter 0 is the program's full path
// (absolute, symlinks kept). Missing parameters are empty.
std::string Param(int n);
int ParamCount();  // number of parameters after parameter 0

std::string GetEnv(std::string_view name);  // empty when unset
std::string CurrentDir();                   // host path of the current directory, no trailing '/'

// Ctrl-Break off: SIGINT, SIGQUIT and SIGTSTP are ignored from now on.
void DisableCtrlBreak();

// True once SIGHUP or SIGTERM has arrived; the caller line then also reports no carrier.
bool HangupSignalled();

// ---------------------------------------------------------------------------------------
// Files, through the one DOS path resolver.

// The host path for a DOS path: drive letters through VANTOR_DRIVE_<L>, "\" and "/" both
// separate, each component matched exactly first and then case-insensitively (first match
// in sorted order). Components that do not exist keep the name as given.
std::string ResolvePath(std::string_view dosPath);

// The directory part of a DOS path, up to and with its last separator ("\" or "/"); empty
// when the path names no directory.
std::string DirectoryOf(std::string_view dosPath);
// The same for a host path, where only "/" separates and "\" is part of a name.
std::string HostDirectoryOf(std::string_view hostPath);

enum class OpenMode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write, not truncated
    Create,        // a new file that replaces the name when closed (see FileOpen)
    Append,        // existing file (not created), writes go to the end (O_APPEND)
    AppendCreate,  // as Append, created when missing
};

// An open file with one owner. It is closed when its owner goes; a file opened with
// OpenMode::Create that goes without Close() or Commit() (an early return, an unwinding
// end of the session) is discarded, so a half-written file never replaces the name.
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept
        : handle_(std::exchange(other.handle_, -1)),
          replacing_(std::exchange(other.replacing_, false)) {}
    File& operator=(File&& other) noexcept;
    ~File();

    bool IsOpen() const { return handle_ >= 0; }

    // Reads up to n bytes; returns the count (0 at end of file). A failed read is run-time
    // error 100.
    std::size_t Read(void* buf, std::size_t n);
    // Writes all n bytes in one write where the system allows; a failed or short write is
    // run-time error 101.
    void Write(const void* buf, std::size_t n);
    // The same without the run-time error: the reason when the bytes could not all be
    // written.
    Status TryWrite(const void* buf, std::size_t n);
    void Seek(std::int64_t offset);  // a failure is run-time error 100
    std::int64_t Size();             // a failure is run-time error 100

    // Ends the file: one opened with Create is flushed and renamed over its name now. The
    // reason when that fails; the name then keeps what it had.
    Status Close();
    // The same, a failure being run-time error 101 (the write could not be completed).
    void Commit();

  private:
    friend Result<File> FileOpen(std::string_view dosPath, OpenMode mode);
    File(int handle, bool replacing) : handle_(handle), replacing_(replacing) {}
    void Discard();

    int handle_ = -1;
    bool replacing_ = false;  // opened with Create: a fresh file that is to take the name
};

// Opens a file, or says why it did not open: the host path, what it was opened for, the
// system's reason and, for a name that is not there, the first part of the path that is
// missing (or the refusal of something planted under the name). Create writes a fresh
// file beside the name, made exclusively, which Close renames over the name: a link
// planted under the name is replaced, never followed, and no other name of the old file
// sees it truncated. Append follows a link to an existing file (a log shared by several
// nodes) and never creates its target; AppendCreate refuses a name that is a symbolic
// link.
Result<File> FileOpen(std::string_view dosPath, OpenMode mode);

bool FileExists(std::string_view dosPath);
// True when the name itself is a symbolic link, whatever it points to.
bool FileIsLink(std::string_view dosPath);
Status FileDelete(std::string_view dosPath);
Status FileRename(std::string_view fromDosPath, std::string_view toDosPath);

// A failure's line for the console, in CP437. A refusal of something planted that it
// tells is not told again at the next wait.
std::string ProblemLine(const Status& status);
// When `status` is an open refused for want of permission: one line naming the user this
// process runs as and the owner, group and mode of the file (or of the nearest directory
// on its path that may be looked at), CP437. Empty otherwise.
std::string PermissionHint(const Status& status);

// Whole-file helpers on top of the above. WriteFileAtomic creates or replaces a file
// through a fresh file made exclusively beside it and one rename, so readers never see a
// half-written file and a link in the name's place is replaced rather than written
// through; a replaced regular file's mode is kept. WriteExistingFile does the same for a
// name that exists and never creates one.
Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view dosPath);
Status WriteExistingFile(std::string_view dosPath, const std::vector<std::uint8_t>& data);
Status WriteFileAtomic(std::string_view dosPath, const std::vector<std::uint8_t>& data);

// Creates a directory and any of its parents that are missing.
Status MakeDirectories(std::string_view dosPath);

// Names (not paths) of the files in a directory whose names match a DOS wildcard pattern
// such as "*.POS", case-insensitively, sorted.
std::vector<std::string> ListFiles(std::string_view dosDir, std::string_view pattern);

// ---------------------------------------------------------------------------------------
// Clock and speaker. All time comes from here, so VANTOR_CLOCK (or the fake) can move it.

struct DateTime {
    int year;        // e.g. 1996
    int month;       // 1..12
    int day;         // 1..31
    int weekday;     // 0 Sunday .. 6 Saturday
    int hour;        // 0..23
    int minute;      // 0..59
    int second;      // 0..59
    int hundredths;  // 0..99
};

DateTime Now();
// Milliseconds on a monotonic clock that runs at the seam's speed.
std::uint64_t MonotonicMs();
// Sleeps for ms milliseconds of (seam) time; flushes the caller line first.
void Delay(unsigned ms);
// A tone on the local speaker: a bell on the local terminal, at most a few a second.
void Tone(unsigned frequencyHz, unsigned ms);

// The limit of a wait that has none of its own: it lasts until input or a wake-up moment.
constexpr unsigned kWaitForever = 0xFFFFFFFFu;

// Waits until a local key or a caller byte is waiting, a hang-up signal arrives, maxMs
// pass or the earliest wake-up moment registered below comes, whichever is first; flushes
// output before it waits. After a hang-up signal it returns at once, so a loop that waits
// on the caller must end when the call has gone. Loops that poll for keys call it when a
// pass found nothing, so a waiting program sleeps in the kernel and uses no CPU.
void IdleWait(unsigned maxMs);
// The same for loops that read only the local keyboard (the sysop's dialogs): a caller
// byte left waiting on the line does not end it, the line's hang-up does.
void IdleWaitLocal(unsigned maxMs);

// Who has registered a wake-up moment. Each has one moment at a time.
enum class WakeFor { Watchdog, Count };
// The moment, on the MonotonicMs clock, at which `who` next has work even if no input
// comes; an idle wait ends then. A moment that has come ends one wait and is forgotten,
// so a loop that no longer renews it sleeps until its input arrives.
void WakeAt(WakeFor who, std::uint64_t monotonicMs);
void ClearWake(WakeFor who);

// What the program has done lately, for a caller that skips the moments at which nothing
// changed: how many idle waits, delays and child programs there have been, and the span of
// the last idle wait on the MonotonicMs clock. `slept` is true when that wait lasted to its
// limit, so that no input and no signal ended it.
struct IdleRecord {
    std::uint64_t serial = 0;
    bool lastWasWait = false;  // the last of them was an idle wait, the one described here
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool slept = false;
};
IdleRecord LastIdle();

// A folder into which other programs drop files for this one (node messages). While it is
// watched, a file written or moved into it ends the idle waits and FolderChanged answers
// true until ClearFolderChanged. A folder whose changes the kernel cannot report (a network
// file system, a folder that is missing, no watch left) is Polled: a console line says so
// once and the caller looks into it on a schedule of its own. Watching another folder lets
// the one before go.
enum class FolderWatch { Events, Polled };
FolderWatch WatchFolder(std::string_view dosDir);
bool FolderChanged();
void ClearFolderChanged();

// ---------------------------------------------------------------------------------------
// Local screen: video memory and the text window.

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kVideoBytes = kScreenCols * kScreenRows * 2;

// The 4000 bytes of colour text video memory: character then attribute for each cell,
// row by row from the top left. The engine reads and writes it directly.
std::uint8_t* VideoMemory();

struct Rect {
    int left, top, right, bottom;  // absolute, 1-based, inclusive
};

void SetWindow(int left, int top, int right, int bottom);  // also homes the cursor
Rect Window();
// Cursor relative to the window; a position outside the window is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);
// Console text output: bell, backspace, line feed (scrolls at the window's bottom),
// carriage return, wrap at the right edge; every other byte is drawn as its glyph.
void ConsoleWriteChar(std::uint8_t c);
void ConsoleWrite(std::string_view text);
// The same up to the first control byte (below 32) marked in `stops`, which is left
// unwritten; returns how many bytes were written. Marks on other bytes are not looked at.
// Lets a caller that looks for control bytes of its own write and search a text in one
// pass.
std::size_t ConsoleWriteUntil(std::string_view text, const std::array<bool, 256>& stops);
void ClrScr();  // clears the window in the current attribute, cursor to its top left
void ClrEol();  // clears from the cursor to the window's right edge
// Cursor shape as the video BIOS took it: start and end scan lines (0,8 block; 4,5 thin).
void SetCursorShape(int startLine, int endLine);
// Mirrors video memory to the local terminal now (only the changed cells). The layer
// also does this at every flush point; explicit calls are for the engine's own pauses.
void RefreshScreen();

// A line printed on the local console outside the session (usage, start-up problems, the
// engine-down line): CP437 text, written so that it stays readable in the sysop's terminal
// after the program has ended; with no local console it goes to standard error.
void ConsoleLine(std::string_view cp437Text);

// True when there is a local console (VANTOR_CONSOLE is not none).
bool HasLocalConsole();

// What a sysop attaching to the console socket is told about this node: the node number,
// the caller's name and the menu, as code page 437 text.
enum class ConsoleInfo { Node, Caller, Menu };
void SetConsoleInfo(ConsoleInfo field, std::string_view cp437Text);

// ---------------------------------------------------------------------------------------
// Local keyboard, as the BIOS gave it.

// Key waiting: does not consume anything.
bool LocalKeyWaiting();
// Key read: a character, or 0 followed (on the next call) by the scan code of an extended
// key. Returns 0 with no extended key pending when nothing is waiting.
std::uint8_t LocalReadKey();

// The keyboard flag byte at 0040:0017: bit 7 Insert, bit 6 Caps Lock, bit 5 Num Lock,
// bit 4 Scroll Lock. The Insert key toggles bit 7.
std::uint8_t ShiftFlags();
void SetShiftFlags(std::uint8_t flags);

// INT 16h function 05h: store a keystroke in the keyboard buffer (VANTOR_KEYBUF). A
// failure when the system refused the key; the layer has then printed a console line
// about it.
Status StuffKey(std::uint8_t ch, std::uint8_t scan);

// ---------------------------------------------------------------------------------------
// The caller line, as a FOSSIL driver offered it. `port` is the FOSSIL port number (0 for
// COM1); 0xFFFF is a local call and never has carrier.

constexpr std::uint16_t kFossilSignature = 0x1954;
constexpr std::uint16_t kLocalPort = 0xFFFF;

std::uint16_t FossilInit(std::uint16_t port);                // 0x1954 when the line could be opened
void FossilDeinit(std::uint16_t port);                       // releases the line, the call stays up
std::uint8_t FossilStatus(std::uint16_t port);               // bit 7 set while carrier is present
void FossilTransmit(std::uint16_t port, std::uint8_t byte);  // buffered; see flush points
// Sends a block in order while carrier is present, as the FOSSIL's write-block call did;
// returns how many bytes were taken (fewer when the carrier dropped on the way).
std::size_t FossilTransmitBlock(std::uint16_t port, const std::uint8_t* data, std::size_t n);
// Once the carrier has gone nothing is waiting, whatever the caller sent before: peek
// answers 0xFFFF and receive 0.
std::uint8_t FossilReceive(std::uint16_t port);     // next byte; only called when one waits
std::uint16_t FossilPeek(std::uint16_t port);       // the byte waiting, or 0xFFFF when none
void FossilSetDtr(std::uint16_t port, bool raise);  // false hangs up the call
// What the caller's terminal is, as the line found at the start of the call or as its
// setting forced. An xterm-like terminal defers the wrap at the last column and acts on
// the sequences of today's terminals: the line shapes what it is sent so that its screen
// follows the DOS console's rules, and the engine sends it every ANSI sequence in the
// one form such a terminal reads as the local screen does.
struct CallerTerminal {
    enum class How { Forced, Detected, NoAnswer, NotAsked };
    How how = How::NoAnswer;
    bool utf8 = false;       // code page 437 goes out as UTF-8, typed UTF-8 comes in
    bool xtermLike = false;  // deferred wrap: output shaped to follow the DOS screen
    int columns = 0;         // the terminal's width where the probe showed it, else 0
    std::string type;        // the telnet terminal type, when the caller named one
};
CallerTerminal FossilTerminal(std::uint16_t port);
// Asks the caller's terminal what it is, once the start of the session has succeeded:
// the probe goes out only when `ansi` (the caller takes ANSI sequences) and the line's
// setting does not say already; the console gets a line describing the terminal.
void FossilAskTerminal(std::uint16_t port, bool ansi);
// The ANSI colour number (30 + n, 40 + n) of each PC colour 0-7: blue and red, cyan and
// brown swap places, so the same table also maps back.
constexpr std::uint8_t kPcToAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The SGR sequence that shows a PC text attribute on today's terminals, every other
// attribute reset: the bright foregrounds as 90-97, the blink bit as blink. The local
// screen is drawn with it, and so is an xterm-like caller's.
std::string SgrOfAttribute(std::uint8_t attr);
// The line that describes it, for the console and the sysop's screens.
std::string DescribeTerminal(const CallerTerminal& terminal);
// Sends what the output buffer holds (and refreshes the local screen). Called by the
// layer before every wait, read, delay and child program, and at exit.
void FlushOutput();

// ---------------------------------------------------------------------------------------
// Running programs.

// Whom a command is for: the caller's programs (doors) talk over the inherited caller line;
// the sysop's own (function keys, an external chat) run where the sysop is, which for a
// sysop on the console socket is a pseudo-terminal relayed to lumora-attach.
enum class CommandFor { Caller, Sysop };

// Runs a command line through the command interpreter (COMSPEC, else /bin/sh, with
// "-c"). The child inherits the caller line and the terminal in its original mode;
// the screen is repainted in full when it returns. A program for the caller has the caller
// on its standard input and output: the caller's terminal itself when the line is one the
// door was handed (its foreground job while it runs), else a pseudo-terminal that the door
// relays to the line, whose output the local screen mirrors. The sysop's programs run on
// the sysop's terminal, never on the caller's. A hang-up signal, a termination or the
// caller's line gone while it runs ends the child's process group (SIGHUP and SIGTERM, then
// SIGKILL after a few seconds). Returns the child's exit status (128 + the signal that
// ended it), or -1 when it could not be started.
int RunCommand(std::string_view commandLine, CommandFor who = CommandFor::Caller);
// How the output of a program relayed to the caller is drawn on the local screen, so that
// it looks there as it does to the caller: the engine's emulation of its terminal codes.
// Without one (nullptr) it is written to the text window as it stands. The platform calls
// it from inside its relay, so it may neither throw nor end the session.
void SetRelayMirror(void (*mirror)(std::string_view bytes) noexcept);
// The interpreter on its own, interactive, for the sysop's shell key: COMSPEC, else the
// sysop's login SHELL, else /bin/sh.
int RunShell();
// Quotes a value for the command interpreter so that it stays one literal word.
std::string ShellQuote(std::string_view value);

// The interpreter RunCommand runs a line under, and whether it is a shell whose quoting is
// that of the POSIX shells (ShellQuote's), told by the name of the program it really is:
// links are followed, and busybox by the name it is started under.
struct CommandInterpreter {
    std::string path;
    bool posixQuoting = false;
};
CommandInterpreter LineInterpreter();
// The longest command line this system can hand the interpreter whole, in bytes.
std::size_t MaxCommandLine();

// ---------------------------------------------------------------------------------------
// The settings block inside the program's own file.

constexpr std::size_t kSettingsBytes = 3;

// The block as this process was built or patched: read-only at run time.
const std::uint8_t* SettingsBlock();
// The host path of the program file that parameter 0 names, links kept.
std::string OwnFilePath();
// Whether the setup screen may patch the program file at hostPath. A link may be replaced
// by the board's own patched copy when its directory allows; a program file that belongs
// to a package, or lies in a directory this user cannot write, is refused, with a reason
// that says how to give the board its own copy.
Status SelfPatchAllowed(const std::string& hostPath);
// Writes `bytes` over the settings block of the program file at hostPath, through a copy
// that replaces it in one rename; a link at hostPath is replaced by the patched copy of
// the file it names, which stays as it is. On failure the file is unchanged and the
// reason is one line.
Status PatchSettingsBlock(const std::string& hostPath, const std::uint8_t* bytes);

}  // namespace plat
