// Interfaces between the pieces of the Linux platform layer. The Linux backend
// (linux_backend.cpp) is assembled from these modules; nothing outside platform/ includes
// this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace plat {

// ---- local console (console.cpp, render.cpp, keys.cpp) --------------------------------
namespace console {
// Opens the console that VANTOR_CONSOLE names and puts it in raw mode. `callerTtyPath`
// is the caller line's device when it is a terminal, so the console is never the line.
// Problems are appended to `problems` as one-line messages.
void Open(const std::string& callerTtyPath, std::vector<std::string>& problems);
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
}  // namespace console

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
std::uint8_t Receive(std::uint16_t port);
void SetDtr(std::uint16_t port, bool raise);
CallerTerminal Terminal(std::uint16_t port);
void Flush();
// Flushes every line and gives its terminal back as the door found it (before a child
// program and at the end of the process).
void HandOver();
// Descriptor to poll for caller input, or -1.
int PollFd();
// The device path of a caller line that is a terminal (so the console avoids it), or "".
std::string TtyPath();
// A descriptor the child program must keep (the caller line), or -1.
std::vector<int> InheritedFds();
// Called from the SIGHUP/SIGTERM handler: latch "no carrier".
void MarkHangup();
// The carrier of the line idle waits watch, tested without reading from it, while a child
// program owns its input: the hang-up signal, DCD, and the end of the connection as poll
// reports it. A line found gone is latched as lost. True when there is no line.
bool StillConnected();
// Puts every terminal line back in the mode it had when it was opened. Async-signal-safe
// (tcsetattr only), so the fatal-signal handler and the fast exits use it too.
void RestoreAll();
}  // namespace line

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
