// The real program with a caller on today's kind of terminal: libvterm plays an xterm-like
// terminal that answers the door's questions, and the caller's screen must equal the
// sysop's rows 1 to 23 at every step, after a display item, the menu's repaint and the
// sysop's ALT-R repaint alike.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_process.h"
#include "tests/support/vterm_screen.h"

namespace {

using vantor_test::DoorBoard;
using vantor_test::DoorProcess;
using vantor_test::VtermScreen;

const char* const kScript =
    "CONFIG\r\nANSI = MENU\r\nCOLOURS = 15,1,8,0\r\nHOTKEYS = ON\r\nEXEMPT = !\r\nEND\r\n"
    "ITEM 5,3\r\nTEXT = Alpha\r\nHOTKEY = a\r\nEND\r\n"
    "ITEM 5,4\r\nTEXT = Bravo\r\nHOTKEY = b\r\nDISPLAY = ART\r\nEND\r\n";

// A menu screen whose box reaches the last column, as many boards' screens do.
const std::string kScreen = "\x1b[2J\x1b[1;36m\xc9" + std::string(78, '\xcd') +
                            "\xbb\x1b[3;5HAlpha\x1b[4;5HBravo\x1b[10;1H\x1b[0mChoose:";

// Art that leans on the DOS console's rules, then a wait for Enter.
const std::string kArt =
    "\x1b[5;5Hgone\x1b[J" + std::string(80, '\xdb') + "\r\n" +
    "glyphs \x10\x0e\x7f\x09|\x16x|\r\n" +
    "\x1b[1;31mbold\x1b[22m normal\x1b[5m blink\x1b[25m steady\x1b[7m reverse\x1b[27m "
    "\x1b[92mbright\x1b[39m default\x1b[105m ground\x1b[49m\x1b[0m\r\n" +
    std::string(80, '\xb1') + "\x1b[Kcleared below\r\n\x01";

// The caller's terminal and the sysop's, both fed as the bytes arrive; the caller's
// answers go back to the door.
struct BothScreens {
    DoorProcess door;
    VtermScreen caller{80, 25};
    VtermScreen local{80, 25};
    std::size_t callerFed = 0;
    std::size_t localFed = 0;

    void Pump() {
        const std::string& c = door.CallerReceived();
        caller.Feed(std::string_view(c).substr(callerFed));
        callerFed = c.size();
        const std::string answers = caller.TakeAnswers();
        if (!answers.empty()) door.CallerSend(answers);
        const std::string& l = door.LocalReceived();
        local.Feed(std::string_view(l).substr(localFed));
        localFed = l.size();
    }

    // The first cell where the caller's rows 1-23 differ from the sysop's, or "".
    std::string Difference() const {
        for (int row = 1; row <= 23; ++row) {
            for (int col = 1; col <= 80; ++col) {
                const char32_t ch = local.CodePoint(col, row);
                const std::uint8_t mask = ch == U' ' ? 0x70 : 0xFF;
                if (caller.CodePoint(col, row) != ch ||
                    (caller.Attr(col, row) & mask) != (local.Attr(col, row) & mask)) {
                    return "column " + std::to_string(col) + ", row " + std::to_string(row) +
                           ": caller '" + caller.CellUtf8(col, row) + "' " +
                           std::to_string(caller.Attr(col, row)) + ", sysop '" +
                           local.CellUtf8(col, row) + "' " + std::to_string(local.Attr(col, row));
                }
            }
        }
        if (caller.CursorCol() != local.CursorCol() || caller.CursorRow() != local.CursorRow())
            return "the cursor";
        return {};
    }

    // Waits until the caller's screen shows `text` and equals the sysop's.
    ::testing::AssertionResult SameWith(const std::string& text) {
        const bool ok = door.WaitFor([&] {
            Pump();
            bool shown = false;
            for (int row = 1; row <= 23 && !shown; ++row)
                shown = caller.RowText(row).find(text) != std::string::npos;
            return shown && Difference().empty();
        });
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "waiting for \"" << text << "\": " << Difference() << "\ncaller:\n"
               << caller.Dump() << "\nsysop:\n"
               << local.Dump();
    }
};

TEST(XtermCallerEndToEnd, SeesTheSysopsScreenThroughDisplayAndRepaints) {
    DoorBoard b(
        "[Board]\nSystemDir = system\nNodeDir = node1\n[DOOR.SYS]\nComPort = COM1:\n"
        "NodeNumber = 1\n[EXITINFO.BBS]\nSecurity = 100\nUserName = \"Test Caller\"\n"
        "TimeRemaining = 30\nAttributes1 = 0x08\n",
        {{"MAIN.LUM", kScript}, {"MENU.ANS", kScreen}, {"ART.ANS", kArt}});
    ASSERT_TRUE(b.board.ok) << b.board.error;
    auto options = b.Options(true);
    options.env["LANG"] = "C.UTF-8";
    BothScreens s;
    ASSERT_TRUE(s.door.Start(options)) << s.door.Error();

    ASSERT_TRUE(s.SameWith("Choose:"));
    EXPECT_EQ(s.caller.Attr(5, 3), 0x1F) << "the bar on Alpha";
    EXPECT_NE(s.door.LocalReceived().find("xterm-like, UTF-8, 80 columns (detected)"),
              std::string::npos)
        << "the sysop is told what the caller's terminal is";

    s.door.CallerSend("b");
    EXPECT_TRUE(s.SameWith("cleared below"));
    EXPECT_TRUE(s.SameWith("glyphs ►♫⌂○|▬x|"));

    s.door.CallerSend("\r");
    EXPECT_TRUE(s.SameWith("Choose:")) << "the menu's repaint after the display";

    const std::size_t before = s.door.CallerReceived().size();
    s.door.LocalSend("\x1br");  // ALT-R
    ASSERT_TRUE(s.door.WaitFor([&] { return s.door.CallerReceived().size() > before + 1840; }));
    EXPECT_TRUE(s.SameWith("Choose:")) << "the sysop's repaint";

    s.door.CallerSend("!");
    s.door.Wait();
}

// The probe of the caller's terminal goes out only once the start has succeeded, and only
// to a caller who takes ANSI. A start that fails sends the caller nothing (on a telnet line
// nothing but the option negotiation); an ASCII or AVATAR-only caller gets the very bytes
// the line's ",cp437" setting gives, and an ANSI caller those after the probe.
struct ProbeBoard : DoorBoard {
    ProbeBoard(const std::string& exitInfo, const std::string& omit)
        : DoorBoard("[Board]\nSystemDir = system\nNodeDir = node1\nOmit = " + omit +
                        "\n[DOOR.SYS]\nComPort = COM1:\nNodeNumber = 1\n[EXITINFO.BBS]\n"
                        "BaudRate = 2400\nSecurity = 100\nUserName = \"Test Caller\"\n"
                        "TimeRemaining = 30\n" +
                        exitInfo,
                    {{"MAIN.LUM", vantor_test::kAlphaMenuScript},
                     {"MENU.ANS", vantor_test::kAlphaMenuScreen},
                     {"MENU.ASC", "\x0c\r\n\r\n    Alpha\r\nChoose:"}}) {}
};

// The caller's bytes without the telnet commands in them.
std::string WithoutTelnet(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (static_cast<unsigned char>(in[i]) != 0xFF) {
            out += in[i];
        } else if (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0xFA) {
            i = in.find("\xff\xf0", i);  // a subnegotiation, to its end
            if (i == std::string::npos) break;
            ++i;
        } else {
            i += (i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) >= 0xFB) ? 2u : 1u;
        }
    }
    return out;
}

TEST(CallerTerminalEndToEnd, OnlyAStartedAnsiCallerIsProbed) {
    struct Failure {
        const char* what;
        const char* omit;
        bool unsetRa;
    };
    for (const Failure& f : {Failure{"no RA", "", true}, Failure{"no DOOR.SYS", "DOOR.SYS", false},
                             Failure{"no EXITINFO.BBS", "EXITINFO.BBS", false},
                             Failure{"no LIMITS.RA", "LIMITS.RA", false},
                             Failure{"no CONFIG.RA", "CONFIG.RA", false}}) {
        for (const bool telnet : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (telnet ? ", telnet" : ""));
            ProbeBoard b("Attributes1 = 0x08\n", f.omit);
            ASSERT_TRUE(b.board.ok) << b.board.error;
            vantor_test::DoorOptions o = b.Options(false);
            o.telnet = telnet;
            if (f.unsetRa) o.env.erase("RA");
            DoorProcess door;
            ASSERT_TRUE(door.Start(o)) << door.Error();
            EXPECT_EQ(door.Wait(), 0);
            EXPECT_NE(door.ErrorOutput().find("Engine down"), std::string::npos);
            EXPECT_EQ(WithoutTelnet(door.CallerReceived()), "");
        }
    }

    // What the caller gets up to the menu's prompt, with `line` after "fd:3".
    auto untilMenu = [](const std::string& attributes, const std::string& line) {
        ProbeBoard b(attributes, "");
        vantor_test::DoorOptions o = b.Options(false);
        o.env["VANTOR_COM1"] = "fd:3" + line;
        DoorProcess door;
        if (!b.board.ok || !door.Start(o) || !door.WaitForCaller("Choose:"))
            return std::string("<no menu>");
        std::string got = door.CallerReceived();
        door.CallerHangUp();
        door.Wait();
        return got.substr(0, got.find("Choose:") + 7);
    };
    const std::string probe = "\r\xc3\xa9\x1b[6n\r\x1b[K\x1b[255C\x1b[6n \x1b[6n\r\x1b[K";
    struct Mode {
        const char* what;
        const char* attributes;
        bool probed;
    };
    for (const Mode& m :
         {Mode{"ASCII", "Attributes1 = 0x00\n", false},
          Mode{"AVATAR", "Attributes1 = 0x00\nAttributes2 = 0x02\n", false},
          Mode{"ANSI", "Attributes1 = 0x08\n", true},
          Mode{"AVATAR and ANSI", "Attributes1 = 0x08\nAttributes2 = 0x02\n", true}}) {
        SCOPED_TRACE(m.what);
        const std::string asItWas = untilMenu(m.attributes, ",cp437");
        ASSERT_NE(asItWas, "<no menu>");
        EXPECT_EQ(untilMenu(m.attributes, ""), (m.probed ? probe : "") + asItWas);
    }
}

}  // namespace
