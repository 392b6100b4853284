// Interfaces between the pieces of the Linux platform layer. The Linux backend
// (linux_backend.cpp) is assembled from these modules; nothing outside platform/ includes
// this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "platform/platform.h"

struct pollfd;

namespace plat {

struct Screen;

// ---- what a descriptor reaches (endpoint.cpp) -----------------------------------------
namespace endpoint {
// A terminal by its real device number, anything else by its file: two descriptors of one
// socket, pipe or terminal have the same identity. Not valid when it cannot be told.
struct Id {
    bool valid = false;
    bool terminal = false;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};
Id OfFd(int fd);
Id OfPath(const std::string& path);
bool Same(const Id& a, const Id& b);
bool AnyOf(const Id& id, const std::vector<Id>& ids);
// The real device number of this process's controlling terminal; 0 when it has none.
std::uint64_t ControllingTerminal();
}  // namespace endpoint

// ---- local console (console.cpp, render.cpp, keys.cpp) --------------------------------
namespace console {
// Opens the console that VANTOR_CONSOLE names and puts it in raw mode. A terminal that is
// one of the caller's endpoints (line::CallerEndpoints) is never the console: the door is
// then headless on it. Problems are appended to `problems` as one-line messages.
void Open(std::vector<std::string>& problems);
bool Present();
int InputFd();   // -1 when headless
int OutputFd();  // -1 when headless
// Puts the terminal back in the mode it had when Open ran, without flushing its input
// (a key pushed into it must survive). Safe to call repeatedly and from a signal handler.
void RestoreMode();
// Raw mode again after a child program, and a full repaint.
void ResumeAfterChild();
// Mirrors video memory to the terminal: only changed cells unless `full`. After a resize
// the whole screen is drawn again for the terminal's new number of rows.
void Render(bool full);
// Called from the SIGWINCH handler: the terminal's size is read again at the next render.
void NoteResize();
void SetCursorShape(int startLine, int endLine);
void Line(std::string_view cp437Text);
// Reads what the terminal has sent and decodes it into BIOS keys.
bool KeyWaiting();
std::uint8_t ReadKey();
bool PushKey(std::uint8_t ch);  // TIOCSTI into the console's input queue
void Bell();
// True when the key ReadKey gave last came from a watcher on the console socket.
bool LastKeyFromSocket();
// True when the locale's character set is UTF-8.
bool LocaleIsUtf8();
// The console's end at the end of the process: the terminal restored and the console
// socket removed. Safe to call repeatedly and from a signal handler.
void Release();
}  // namespace console

// ---- the console offered on a Unix socket (consolesocket.cpp) -------------------------
namespace consolesocket {
// Creates the socket at `path` (owner only), replacing a stale one; false with a problem
// line when it cannot.
bool Open(const std::string& given, std::vector<std::string>& problems);
// Lets every watcher go, closes the socket and removes its file.
void Close();
// Removes the socket file if it is still ours. Async-signal-safe.
void Remove();
bool Active();
bool Watched();  // a watcher that watches (not a status query) is attached
// The local screen as it is now; watchers get the latest one as they can take it.
void Publish(const Screen& screen, bool full);
// Node, caller and menu (0, 1, 2) for the watchers and lumora-attach --list.
void SetInfo(int field, std::string_view text);
// The wait's share: adds the socket's descriptors to a poll set (at most `room`),
// returning how many; after the poll, Service acts on those that have something.
int AddPollFds(pollfd* fds, int room);
void Service(const pollfd* fds, int n);
constexpr int kMaxPollFds = 5;
// Services whatever is ready now without waiting.
void ServiceReady();
bool KeyQueued();
bool NextKey(std::uint8_t* ch, std::uint8_t* scan);
// The size of the sysop's terminal, for the pseudo-terminal of a command.
void TerminalSize(int* rows, int* cols);
// A command the sysop started runs on the pseudo-terminal `ptyMaster`: its output goes
// to the watchers, what they type goes to it.
void CommandBegins(int ptyMaster);
// False while a watcher has too much output waiting (a watcher that takes nothing for
// long is let go instead).
bool CommandOutputFits();
void CommandOutput(const char* data, std::size_t n);
void CommandEnds();
// The local speaker's beep, for the watchers' terminals.
void Bell();
// A connection to the console socket at `path` that never waits longer than a moment: a
// socket whose door does not accept (its queue full) fails with EAGAIN at once, and one
// that takes longer than `boundMs` with ETIMEDOUT. The descriptor is blocking again when
// given back; none, with errno saying why.
Fd ConnectWithin(const std::string& path, int boundMs);
}  // namespace consolesocket

// ---- caller line (line.cpp, telnet.cpp) -----------------------------------------------
namespace line {
// Parses VANTOR_COM<port+1> and opens the endpoint (waiting for a listen: connection).
// Returns true when it could be opened. The port 0xFFFF is the local call.
bool Open(std::uint16_t port, std::vector<std::string>* problems);
void Release(std::uint16_t port);
bool Carrier(std::uint16_t port);
void Transmit(std::uint16_t port, std::uint8_t byte);
void TransmitBlock(std::uint16_t port, const std::uint8_t* data, std::size_t n);
std::uint16_t Peek(std::uint16_t port);
// True when bytes already read from the line wait to be taken; looks at nothing else.
bool Buffered(std::uint16_t port);
// The clock moment at which bytes held as the possible start of a late probe answer become
// keys, or 0: a wait for input ends then.
std::uint64_t HeldUntil(std::uint16_t port);
std::uint8_t Receive(std::uint16_t port);
void SetDtr(std::uint16_t port, bool raise);
CallerTerminal Terminal(std::uint16_t port);
// The probe of the caller's terminal, which Open leaves to the session's start: sent only
// when `ansi` and the setting does not force the choice; the console line says what the
// terminal is.
void AskTerminal(std::uint16_t port, bool ansi);
void Flush();
// Flushes every line and gives its terminal back as the door found it (before a child
// program and at the end of the process).
void HandOver();
// Descriptor to poll for caller input, or -1.
int PollFd();
// What reaches the caller: the descriptors of every line opened, and before a line is
// opened, what its VANTOR_COM<n> setting names (standard input and output, a descriptor, a
// device). Nothing meant for the sysop may be written to any of them.
std::vector<endpoint::Id> CallerEndpoints();
// A descriptor the child program must keep (the caller line), or -1.
std::vector<int> InheritedFds();
// How a program started for the caller reaches the caller. None: there is no line (a local
// call), and the program runs where the door runs. Gone: the call has ended, and the
// program gets nothing of the caller's old channel. Direct: the line is the caller's own
// terminal, given to the program as its standard input (`in`) and output (`out`). Relay:
// the door relays a pseudo-terminal of the program's to the line.
enum class ChildPath { None, Gone, Direct, Relay };
ChildPath ForCaller(int* in, int* out);
// While a program's pseudo-terminal is relayed: the line in raw mode (a terminal line was
// given back its own modes for the program), and put back after.
void BeginRelay();
void EndRelay();
// The caller's bytes that have arrived, as the door's own keys come (telnet taken off, in
// code page 437), appended to `out`. Returns in how many real milliseconds bytes held as
// the possible start of a late probe answer become keys, or -1 when none are held.
int TakeInput(std::string& out);
// Caller's bytes a relayed program left unread: the door's keys again, before any that
// came after them.
void ReturnUnreadKeys(const std::string& bytes);
// Bytes of a relayed program, sent to the caller as the door's own output goes (the line's
// telnet, the caller's character set, the shaping of an xterm-like terminal).
void SendFromChild(const char* data, std::size_t n);
// The width of the caller's terminal as the probe found it, else 80.
int Columns();
// Called from the SIGHUP/SIGTERM handler: latch "no carrier".
void MarkHangup();
// The carrier of the line idle waits watch, tested without reading from it, while a child
// program owns its input: the hang-up signal, DCD, and the end of the connection as poll
// reports it. A line found gone is latched as lost. True when there is no line.
bool StillConnected();
// Puts every terminal line back in the mode it had when it was opened. Async-signal-safe
// (tcsetattr only), so the fatal-signal handler and the fast exits use it too.
void RestoreAll();
// Gives every line back and forgets it, its latched hang-up too, as if none had been
// opened; the descriptors stay with whoever handed them over. For a process that opens
// lines one after another (the tests), so that the next open starts afresh.
void ForgetAll();
}  // namespace line

// ---- folder watches (folderwatch.cpp) --------------------------------------------------
namespace folderwatch {
// The name of the network file system that a host directory lies on ("NFS", "CIFS" ...),
// whose changes made on other machines no watch reports; empty for a local one.
std::string RemoteFileSystem(const std::string& hostDir);
// Reads the events of the node folder's watch that have come (never blocks), after an
// idle wait woke on them.
void Drain();
// Lets the watch go: another backend is another world.
void Reset();
}  // namespace folderwatch

// ---- the idle wait (idle.cpp) ----------------------------------------------------------
namespace idle {
// Every descriptor that brings input to the program joins the wait here: the console,
// the caller line and the signal pipe always; any other (an attached console's socket)
// through Watch, and leaves it through Unwatch before it is closed.
void Watch(int fd);
void Unwatch(int fd);
// Sleeps until one of them is readable or hung up, a signal arrives, or realMs real
// milliseconds pass (negative: no limit). Without `lineToo` only the caller line's
// hang-up ends it, not its bytes.
void Wait(int realMs, bool lineToo);
}  // namespace idle

}  // namespace plat
