// The real program under test: a child process of build/lumora with a caller on a socket
// pair (VANTOR_COM1=fd:3, optionally speaking telnet), the sysop's console on a
// pseudo-terminal or headless, and the environment a test chooses. Everything the program
// sends is collected, and the caller's side can be fed into a terminal emulator.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "tests/support/host_helpers.h"

namespace vantor_test {

// How the caller reaches the program, as the boards hand a door its caller.
enum class CallerOn {
    Socket,       // a socket pair's end as descriptor 3, VANTOR_COM1=fd:3
    StdioPty,     // standard input and output a new pty that is the controlling terminal
    StdioSocket,  // standard input and output a socket pair's end, as inetd starts a program
    DevicePty,    // a pty named by its path, as a serial line is: VANTOR_COM1=/dev/pts/N
    Listen,       // VANTOR_COM1=listen:127.0.0.1:<listenPort>, which the test connects to
};

struct DoorOptions {
    std::string program;                     // default: VANTOR_BINARY_DIR "/lumora"
    std::vector<std::string> args;           // parameters after the program's path
    std::map<std::string, std::string> env;  // added to a clean environment; an empty
                                             // VANTOR_CONSOLE leaves that one unset
    bool callerLine = true;                  // false: no caller at all
    CallerOn callerOn = CallerOn::Socket;
    bool callerStderr = false;  // standard error is the caller's channel too (else a pipe)
    int listenPort = 0;         // for CallerOn::Listen
    bool telnet = false;        // say ",telnet" on the line
    std::string lineOptions;    // more options for the line, such as ",cp437"
    bool localConsole = false;  // a pty as the sysop's console
    std::string cwd;            // working directory; default: unchanged
};

class DoorProcess {
  public:
    DoorProcess() = default;
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    // Starts the program; false (with a reason in Error()) when it could not be started.
    bool Start(const DoorOptions& options);
    const std::string& Error() const { return error_; }

    // The caller's side of the line (for a pty, its master).
    void CallerSend(std::string_view bytes);
    // The caller's pty, for a test that looks at its modes; -1 unless the caller is on one.
    int CallerPty() const { return callerPtySlave_.Get(); }
    std::string CallerPtyName() const { return callerPtyName_; }
    void CallerHangUp();  // closes the caller's end
    const std::string& CallerReceived() {
        Pump(0);
        return callerOut_;
    }
    // Stops reading the caller's side, so the program's output backs up.
    void SetCallerReading(bool reading) { callerReading_ = reading; }

    // The sysop's console (when localConsole).
    void LocalSend(std::string_view bytes);
    const std::string& LocalReceived() {
        Pump(0);
        return localOut_;
    }
    // Gives the console's terminal a new size, as a sysop resizing the window does.
    void LocalResize(int cols, int rows);
    // Standard error of the program (console lines when headless).
    const std::string& ErrorOutput() {
        Pump(0);
        return errOut_;
    }

    // Reads everything that arrives until `done` holds for the collected output or the
    // time runs out; true when it held.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);
    bool WaitForCaller(std::string_view text, int timeoutMs = 5000);
    bool WaitForLocal(std::string_view text, int timeoutMs = 5000);

    // Waits for the program to end; its exit code, or -1 when it had to be killed after
    // the time ran out, or 128 + signal when a signal ended it.
    int Wait(int timeoutMs = 10000);
    bool Running();
    void Signal(int sig);
    int Pid() const { return pid_; }

  private:
    void Pump(int timeoutMs);

    int pid_ = -1;
    int exitCode_ = -2;
    plat::Fd callerFd_;
    plat::Fd localFd_;
    plat::Fd errFd_;
    plat::Fd callerPtySlave_;  // kept open so the caller's pty outlives the program
    std::string callerPtyName_;
    int listenPort_ = 0;  // a listen: caller not connected yet
    bool callerReading_ = true;
    std::string callerOut_;
    std::string localOut_;
    std::string errOut_;
    std::string error_;
};

// A board written by the board writer from a description, in a fresh temporary directory
// that is removed with the object.
struct TempBoard {
    explicit TempBoard(const std::string& description);
    ~TempBoard();
    TempBoard(const TempBoard&) = delete;
    TempBoard& operator=(const TempBoard&) = delete;
    bool ok = false;
    std::string error;
    std::string root;       // ends in "/"
    std::string systemDir;  // ends in "/"
    std::string nodeDir;    // ends in "/"
};

// A board with a program directory beside it, as a board that runs Lumora has one: a link
// to the program and the menu script and screens given, and an empty RA.LOG in the node
// directory so that the program logs.
struct DoorBoard {
    DoorBoard(const std::string& description,
              const std::vector<std::pair<std::string, std::string>>& programFiles);
    // The door on menu MAIN of the board's node: RA set, the clock at `clock`, the keyboard
    // buffer in keyFile, and with `sysopConsole` the sysop's console on a pty.
    DoorOptions Options(bool sysopConsole, const std::string& clock = "1996-12-21T15:07:00") const;
    std::string Log() const;
    std::string ExitInfo() const;

    TempBoard board;
    std::string program;  // the program directory, ending in "/"
    std::string keyFile;
};

// A menu of one item, Alpha at column 5 of row 3 with a white-on-blue bar, "!" exempt,
// and its screen, which ends in "Choose:".
extern const char* const kAlphaMenuScript;
extern const char* const kAlphaMenuScreen;
// Waits until that menu is drawn with its bar on Alpha, which comes after the program has
// thrown away what was typed ahead.
bool WaitForAlphaMenu(DoorProcess& door);

// The hello with which a watcher of a console socket begins, for a terminal of 80 x 25.
std::string WatcherHello();

// A loopback TCP port that nobody listens on at the moment, for a door told to wait for its
// caller there.
int FreePort();

}  // namespace vantor_test
