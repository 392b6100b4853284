// The command line the sysop writes, with its macros expanded and its switches read.
#include "engine/shell/commandline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sysop's own text keeps every macro's meaning; a star pairs with the character after
// it from the left, and the effects are read from the whole line.
TEST(ExpandCommandLine, SysopTextKeepsTheMacrosMeaning) {
    vantor::MacroValues v;
    v.baud = "2400";
    v.userName = "Jane Caller";
    v.node = "3";
    v.time = "45";
    v.filePath = "/files/";
    v.lastMsgArea = "7";
    struct Case {
        std::string line;
        std::string expect;
        std::string status;  // "-" for no *U
        const char* flags;   // ! H # M A D, each once when on
    } cases[] = {
        {"*UPlaying door.exe *N", "door.exe 3", "Playing", ""},
        {"*U*N-*f door", "door", "3-Jane", ""},
        {"*U*1*x*! door", "door", "*1*x*!", ""},
        {"*U*A x", "x", "*A", "A"},
        {"a *Ux *Uy b", "a y b", "x", ""},
        {"door *Uend", "door ", "end", ""},
        {"*U", "", "", ""},
        {"*0*0x *1", "/files/x 7", "-", ""},
        {"x *!*h*#*m*a*d y", "x  y", "-", "!H#MAD"},
        {"a**Fb*", "aFb", "-", ""},
        {"*b*T*q", "240045", "-", ""},
        {std::string(250, 'a') + " *F*L *!", std::string(250, 'a') + " JaneCaller ", "-", "!"},
    };
    for (const Case& c : cases) {
        const vantor::CommandExpansion ex = vantor::ExpandCommandLine(c.line, v);
        EXPECT_EQ(ex.line, c.expect) << c.line;
        EXPECT_EQ(ex.status ? ex.statusWord : "-", c.status) << c.line;
        std::string flags;
        if (ex.restoreTime) flags += '!';
        if (ex.keepFossil) flags += 'H';
        if (ex.clearChat) flags += '#';
        if (ex.swap) flags += 'M';
        if (ex.dorinfoHandle) flags += 'A';
        if (ex.dorinfoNoR) flags += 'D';
        EXPECT_EQ(flags, c.flags) << c.line;
    }
}

}  // namespace
