// Display files: which variant is found where, streaming in chunks (Ctrl-Z, the stop key,
// sequences that a chunk boundary would cut), and the mirror: what the caller's terminal
// shows equals the local screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/displayfile.h"
#include "engine/display/pipeline.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "engine/term/screensave.h"
#include "platform/cp437.h"
#include "platform/screenshape.h"
#include "tests/engine/display/display_fixture.h"
#include "tests/support/session_end.h"
#include "tests/support/vterm_screen.h"

namespace vantor_test {
namespace {

using namespace vantor;

class DisplayFiles : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        previousDir_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir_ / "cur");
        std::filesystem::current_path(dir_ / "cur");
        SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageTextPath, Dir("lang"));
        SetString(Engine().Records.ConfigRa.bytes, configra::SystemTextPath, Dir("sys"));
    }
    void TearDown() override {
        std::filesystem::current_path(previousDir_);
        DisplayTest::TearDown();
    }
    std::filesystem::path previousDir_;
};

TEST_F(DisplayFiles, VariantAndDirectoryOrder) {
    struct Case {
        const char* what;
        bool ansi, avatar;
        std::vector<std::string> files;  // below the temporary directory
        std::string base;
        std::string want;  // below the temporary directory; "" for none
    } const cases[] = {
        {"ANSI and AVATAR caller gets the ANS file",
         true,
         true,
         {"prog/MENU.ANS", "lang/MENU.AVT"},
         "MENU",
         "prog/MENU.ANS"},
        {"the AVT file only when no ANS exists",
         true,
         true,
         {"lang/MENU.AVT", "sys/MENU.ASC"},
         "MENU",
         "lang/MENU.AVT"},
        {"ASCII caller never gets ANS or AVT",
         false,
         false,
         {"prog/MENU.ANS", "prog/MENU.AVT", "sys/MENU.ASC"},
         "MENU",
         "sys/MENU.ASC"},
        {"ASCII caller with only an ANS file", false, false, {"prog/MENU.ANS"}, "MENU", ""},
        {"the last directory wins",
         true,
         false,
         {"cur/MENU.ANS", "prog/MENU.ANS"},
         "MENU",
         "prog/MENU.ANS"},
        {"the current directory as a name as given",
         true,
         false,
         {"cur/MENU.ANS"},
         "MENU",
         "MENU.ANS"},
        {"language before system", true, false, {"lang/MENU.ANS"}, "MENU", "lang/MENU.ANS"},
        {"a name with its own extension is found as given",
         true,
         false,
         {"cur/WELCOME.TXT", "prog/WELCOME.TXT"},
         "WELCOME.TXT",
         "WELCOME.TXT"},
        {"nothing anywhere", true, true, {}, "MENU", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* sub : {"cur", "lang", "sys", "prog"}) {
            std::filesystem::create_directories(dir_ / sub);
            for (const auto& e : std::filesystem::directory_iterator(dir_ / sub)) {
                std::filesystem::remove(e.path());
            }
        }
        for (const std::string& f : c.files) WriteFile(f, "x");
        std::filesystem::create_directories(dir_ / "lang");
        std::filesystem::create_directories(dir_ / "sys");
        SetFlags(c.ansi, c.avatar);
        std::string want = c.want;
        if (want.find('/') != std::string::npos) want = (dir_ / want).string();
        EXPECT_EQ(FindDisplayFile(c.base), want);
    }
}

TEST_F(DisplayFiles, LanguagePathGetsItsSeparator) {
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageTextPath, "");
    FindDisplayFile("NONE");
    EXPECT_EQ(LanguageString(languagera::LanguageTextPath), "\\");
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageTextPath,
              std::string(60, 'a'));
    FindDisplayFile("NONE");
    EXPECT_EQ(LanguageString(languagera::LanguageTextPath), std::string(60, 'a'))
        << "a full path keeps its 60 characters";
}

TEST_F(DisplayFiles, CtrlZEndsTheFile) {
    SetMode(GraphicsMode::Ansi);
    // A Ctrl-Z where a sequence's final character would stand ends the file too: what
    // follows the end (a SAUCE record of ANSI art) is never shown, with or without a stop
    // flag, and the sequence it cut short sends nothing.
    const char* const files[] = {"shown\x1ahidden", "shown\x1b[1;3\x1aSAUCE00",
                                 "shown\x1b[\x1aSAUCE00"};
    for (const char* text : files) {
        for (std::uint8_t stop : std::initializer_list<std::uint8_t>{0, 1}) {
            WriteFile("prog/NOTE.ANS", text);
            fake_.ClearCallerReceived();
            plat::ClrScr();
            ShowDisplayFile("NOTE", stop);
            EXPECT_EQ(Row(1), "shown") << text << " stop " << int{stop};
            EXPECT_EQ(Caller(), "shown") << text << " stop " << int{stop};
        }
    }
}

TEST_F(DisplayFiles, CallEndingDuringTheDisplayEndsTheSession) {
    // The wait for Enter runs the watchdog, which hangs up at once with no idle time
    // allowed; the text behind the wait then leads into the shut-down.
    SetNumber(Engine().Records.ConfigRa.bytes, configra::InactivityLimit, 0);
    WriteFile("prog/WAIT.ASC",
              "before\x01"
              "after");
    EXPECT_EQ(HowItEnds([] { ShowDisplayFile("WAIT", 0); }), kShutDown);
    EXPECT_EQ(Row(1).find("after"), std::string::npos) << "nothing after the wait is shown";
}

// A display that ends the session (its hang-up code) leaves no batch open behind it: the
// shut-down's output goes to the caller as it is written.
TEST_F(DisplayFiles, TheEndOfTheSessionInsideADisplayLeavesNoBatchOpen) {
    WriteFile("prog/BYE.ASC",
              "bye\x0b"
              "X");
    EXPECT_EQ(HowItEnds([] { ShowDisplayFile("BYE", 0); }), kShutDown);
    fake_.SetCarrier(true);
    Engine().Session.Online = true;
    fake_.ClearCallerReceived();
    OutputText("closing");
    EXPECT_EQ(Caller(), "closing");
}

TEST_F(DisplayFiles, CallerHasSeenWhatCameBeforeAWait) {
    // The caller's bytes go out in large writes, but a wait for Enter sends what was
    // gathered first: the caller sees what he is asked to answer, in a file with or
    // without a stop flag and in a text alike.
    SetMode(GraphicsMode::Ansi);
    const std::string before = "\x1b[1mPress Enter " + std::string(100, '.');
    const std::string text = before + "\x01" + "after";
    WriteFile("prog/ASK.ANS", text);
    std::string seen;
    fake_.onIdle = [&] {
        if (!seen.empty()) return;
        seen = Caller();
        fake_.TypeLocal("\r");
    };
    for (int way = 0; way < 3; ++way) {
        seen.clear();
        fake_.ClearCallerReceived();
        if (way < 2) {
            ShowDisplayFile("ASK", static_cast<std::uint8_t>(way));
        } else {
            OutputText(text);
        }
        EXPECT_EQ(seen, before) << "way " << way;
        EXPECT_EQ(Caller(), before + "after") << "way " << way;
    }
    fake_.onIdle = nullptr;
}

TEST_F(DisplayFiles, MissingFileShowsNothing) {
    ShowDisplayFile("NOWHERE", 1);
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Caller(), "");
}

TEST_F(DisplayFiles, LongLineIsPassedOnUnchanged) {
    const std::string line(200, 'z');
    WriteFile("prog/LONG.ASC", line);
    ShowDisplayFile("LONG", 0);
    EXPECT_EQ(Caller(), line);
    EXPECT_EQ(Row(1), std::string(80, 'z'));
    EXPECT_EQ(Row(3), std::string(40, 'z'));
}

TEST_F(DisplayFiles, StopKeyEndsTheDisplayAtAChunkAndStaysWaiting) {
    const std::string text(300, 'k');
    WriteFile("prog/STOP.ASC", text);
    fake_.TypeLocal("q");
    ShowDisplayFile("STOP", 1);
    EXPECT_EQ(Caller(), std::string(81, 'k'));
    EXPECT_TRUE(fake_.LocalKeysLeft());

    fake_.ClearCallerReceived();
    ShowDisplayFile("STOP", 0);
    EXPECT_EQ(Caller(), text) << "without the stop flag the key is left alone";
    EXPECT_TRUE(fake_.LocalKeysLeft());

    fake_.ClearCallerReceived();
    fake_.CallerSends("x");
    ShowDisplayFile("STOP", 1);
    EXPECT_EQ(Caller(), std::string(81, 'k')) << "a byte from the caller stops it too";
}

TEST_F(DisplayFiles, ControlCodesSwitchTheStopFlag) {
    WriteFile("prog/ON.ASC", "\x02" + std::string(300, 'k'));
    WriteFile("prog/OFF.ASC", "\x03" + std::string(300, 'k'));
    fake_.TypeLocal("q");
    ShowDisplayFile("ON", 0);
    EXPECT_EQ(Caller(), std::string(80, 'k'));
    fake_.ClearCallerReceived();
    ShowDisplayFile("OFF", 1);
    EXPECT_EQ(Caller(), std::string(300, 'k'));

    // Behind a control code (Ctrl-E here), a control code's byte that ends an ANSI
    // sequence still counts as a code's: the input it stands in stays open, so the stop
    // key is looked for where the input that begins at the next introducer is full.
    WriteFile("prog/EATEN.ASC", "\x05\x1b[1;3\x18xxxxx\x1b[0m\x02" + std::string(300, 'k'));
    fake_.ClearCallerReceived();
    ShowDisplayFile("EATEN", 0);
    EXPECT_EQ(Caller(), "xxxxx" + std::string(76, 'k'));
}

TEST_F(DisplayFiles, SequencesCutByAChunkBoundaryStayWhole) {
    SetMode(GraphicsMode::Ansi);
    // A repeat code at the end of an 81-character chunk, a colour whose attribute byte is a
    // sequence introducer, and an ANSI sequence longer than a chunk.
    std::string longSgr = "\x1b[";
    for (int i = 0; i < 45; ++i) longSgr += "0;";
    longSgr += "1;32m";
    WriteFile("prog/CUT.ANS", std::string(81, 'a') + "\x19-\x03" + "\r\n" +
                                  std::string("\x16\x01\x0b", 3) + "cyan" + "\r\n" + longSgr +
                                  "green");
    ShowDisplayFile("CUT", 0);
    EXPECT_EQ(Row(2), "a---");
    EXPECT_EQ(Row(3), "cyan");
    EXPECT_EQ(FakePlatform::AttrAt(1, 3), 0x0B);
    EXPECT_EQ(Row(4), "green");
    EXPECT_EQ(FakePlatform::AttrAt(1, 4), 0x0A);
    EXPECT_NE(Caller().find(longSgr + "green"), std::string::npos);
}

// A text that mixes what takes each path of the pipeline: plain runs longer than a chunk,
// ANSI sequences, an ESC without "[", a sequence cut by the ESC of the next, AVATAR codes,
// a repeat code and a control code; `lines` lines of it.
std::string MixedText(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i % 5) + "m";
        text += std::string(static_cast<std::size_t>(3 + (i * 37) % 120),
                            static_cast<char>('a' + i % 26));
        if (i % 7 == 0) text += "\x1b[3C\x1bx\x1b[1;3\x1b[0;1m";
        if (i % 9 == 0)
            text +=
                "\x16\x01\x1e\x19-\x05\x06"
                "A";
        if (i % 11 == 0) text += "\x1b[s\x1b[5;5H*\x1b[u\x1b[K";
        if (i % 13 == 0) text += "\x1b[0;1;5;31;42;7m\x1b[0;1;5;31;42;17m";
        text += "\r\n";
    }
    return text;
}

class ChunkedDisplay : public DisplayFiles {
  protected:
    // Shows `text` as a display file and as one piece through the pipeline, in all three
    // graphics modes: the caller must get the same bytes, the screen the same cells, colour
    // and cursor.
    void ExpectSameAsOnePiece(const std::string& text) {
        for (GraphicsMode mode : {GraphicsMode::Ansi, GraphicsMode::Avatar, GraphicsMode::Ascii}) {
            SetMode(mode);
            WriteFile("prog/MIX.ASC", text);

            Fresh();
            std::uint8_t stop = 0;
            DisplayChunk(text, stop);
            const std::string wantCaller = Caller();
            const std::string wantScreen = Screen();
            const int wantX = plat::WhereX(), wantY = plat::WhereY();
            const std::uint8_t wantAttr = plat::TextAttr();

            Fresh();
            ShowDisplayFile("MIX", 0);
            ASSERT_EQ(Caller(), wantCaller) << static_cast<int>(mode);
            ASSERT_EQ(Screen(), wantScreen) << static_cast<int>(mode);
            EXPECT_EQ(plat::WhereX(), wantX);
            EXPECT_EQ(plat::WhereY(), wantY);
            EXPECT_EQ(plat::TextAttr(), wantAttr);
        }
    }

    // Feeds `text` to the parser in two inputs, split at every place in turn: a sequence or
    // code cut by the end of the first input is held whole for the second, so the result
    // is that of the text in one piece.
    void ExpectSameInTwoInputs(const std::string& text) {
        for (GraphicsMode mode : {GraphicsMode::Ansi, GraphicsMode::Avatar}) {
            SetMode(mode);
            Fresh();
            std::uint8_t stop = 0;
            DisplayChunk(text, stop);
            const std::string wantCaller = Caller();
            const std::string wantScreen = Screen();
            for (std::size_t split = 1; split < text.size(); ++split) {
                Fresh();
                DisplayParser parser{&stop, {}};
                const std::string_view all(text);
                FeedDisplay(parser, all.substr(0, split));
                EndInput(parser, true);
                FeedDisplay(parser, all.substr(split));
                EndInput(parser, false);
                ASSERT_EQ(Caller(), wantCaller) << static_cast<int>(mode) << " split " << split;
                ASSERT_EQ(Screen(), wantScreen) << static_cast<int>(mode) << " split " << split;
            }
        }
    }

  private:
    void Fresh() {
        plat::SetTextAttr(0x07);
        plat::ClrScr();
        fake_.ClearCallerReceived();
        Engine().Display.SavedColumn = Engine().Display.SavedRow = 0;
    }
    static std::string Screen() {
        return std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes);
    }
};

// The file is read in chunks and most of them skip parts of the pipeline; the result must
// be what the whole pipeline makes of the same text in one piece.
TEST_F(ChunkedDisplay, ShowsWhatThePipelineShowsInOnePiece) {
    SetExitString(exitinfo::UserName, "JOHN SMITH");
    ExpectSameAsOnePiece(MixedText(40));
}

TEST_F(ChunkedDisplay, CodesCutByTheEndOfAnInputAreHeldWhole) {
    SetExitString(exitinfo::UserName, "JOHN SMITH");
    ExpectSameInTwoInputs(MixedText(10));
}

// A long file is read in blocks, and a sequence or code may be cut by the end of any of
// them. Shifting a long text along by a byte at a time puts every kind of sequence across
// the blocks' ends at many places.
TEST_F(ChunkedDisplay, SequencesAcrossTheEndsOfReadBlocks) {
    SetExitString(exitinfo::UserName, "JOHN SMITH");
    const std::string text = MixedText(1800);
    ASSERT_GT(text.size(), 2u * 65536u);
    for (std::size_t shift = 0; shift < 16; ++shift) {
        SCOPED_TRACE(shift);
        ExpectSameAsOnePiece(std::string(shift, '.') + text);
    }
}

// What a code page 437 terminal shows, for a UTF-8 emulator: the bytes above 127 as the
// UTF-8 of their glyphs, everything else as it stands.
std::string HighBytesAsUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            plat::cp437::AppendUtf8(out, plat::cp437::ToUnicode(b));
        }
    }
    return out;
}

// The caller's terminal, given everything the caller received, against the local window.
// With `glyphs` the terminal is to show the control bytes' glyphs as well.
void ExpectMirror(const VtermScreen& term, const std::string& name, bool glyphs = false) {
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const std::uint8_t ch = FakePlatform::CharAt(col, row);
            const std::uint8_t attr = FakePlatform::AttrAt(col, row);
            const bool drawn = ch >= 0x80 || (glyphs && (ch < 0x20 || ch == 0x7F));
            const char32_t glyph = drawn ? plat::cp437::ToUnicode(ch) : ch;
            ASSERT_EQ(term.CodePoint(col, row), glyph)
                << name << " at column " << col << ", row " << row;
            if (ch == ' ') {
                // Only the background of a blank can be seen.
                ASSERT_EQ(term.Attr(col, row) & 0x70, attr & 0x70)
                    << name << " at column " << col << ", row " << row;
            } else {
                ASSERT_EQ(term.Attr(col, row), attr)
                    << name << " at column " << col << ", row " << row;
            }
        }
    }
    EXPECT_EQ(term.CursorCol(), plat::WhereX()) << name;
    EXPECT_EQ(term.CursorRow(), plat::WhereY()) << name;
}

const char* const kMirrorFiles[] = {"colours.ans", "moves.ans", "avatar.ans", "codes.ans",
                                    "chunks.ans"};

class Mirror : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(std::string(VANTOR_SOURCE_DIR) +
                                      "/tests/engine/display/files");
        SetExitString(exitinfo::UserName, "JOHN SMITH");
        SetExitNumber(exitinfo::TimeRemaining, 42);
    }
    void TearDown() override {
        std::filesystem::current_path(previousDir_);
        DisplayTest::TearDown();
    }
    std::filesystem::path previousDir_;
};

TEST_F(Mirror, AnsiCallerSeesTheLocalScreen) {
    for (const char* name : kMirrorFiles) {
        SetUp();
        SetMode(GraphicsMode::Ansi);
        fake_.ClearCallerReceived();
        plat::ClrScr();
        ShowDisplayFile(name, 0);
        VtermScreen term(80, 25);
        term.Feed(HighBytesAsUtf8(Caller()));
        ExpectMirror(term, name);
    }
}

// An xterm-like terminal (libvterm defers the wrap at the last column, acts on the SGR
// codes of today's terminals and has 25 rows) fed what the line sends it.
class XtermCaller {
  public:
    XtermCaller() : term_(80, 25) {}
    void Take(const std::string& bytes) {
        std::string shaped;
        plat::screenshape::Shape(shaper_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 bytes.size(), shaped);
        plat::screenshape::Finish(shaper_, shaped);
        term_.Feed(shaped);
    }
    const VtermScreen& Screen() const { return term_; }

  private:
    plat::screenshape::Shaper shaper_;
    VtermScreen term_;
};

TEST_F(Mirror, XtermCallerSeesTheLocalScreen) {
    std::vector<std::string> names(std::begin(kMirrorFiles), std::end(kMirrorFiles));
    names.push_back("xterm.ans");
    names.push_back("scroll.ans");
    for (const std::string& name : names) {
        SetUp();
        SetMode(GraphicsMode::Ansi);
        Engine().Session.CallerXtermLike = true;
        Engine().Session.ScreenLayout = 1;
        XtermCaller caller;
        // The session starts with a clear, which sets the caller's scrolling region.
        fake_.ClearCallerReceived();
        ClearScreen();
        ShowDisplayFile(name, 0);
        caller.Take(Caller());
        ExpectMirror(caller.Screen(), name, true);

        // The sysop's repaint of the caller's screen, all 80 columns of it.
        fake_.ClearCallerReceived();
        RedrawRemote();
        caller.Take(Caller());
        ExpectMirror(caller.Screen(), name + ", repainted", true);

        // The menu's own repaint after a display item: a clear and the next screen.
        fake_.ClearCallerReceived();
        SetColour(0x0E, 0x01);
        ClearScreen();
        ShowDisplayFile("colours.ans", 0);
        caller.Take(Caller());
        ExpectMirror(caller.Screen(), name + ", then colours.ans", true);
    }
}

TEST_F(Mirror, AsciiCallerGetsNoSequences) {
    for (const char* name : kMirrorFiles) {
        SetUp();
        SetMode(GraphicsMode::Ascii);
        fake_.ClearCallerReceived();
        ShowDisplayFile(name, 0);
        const std::string got = Caller();
        EXPECT_FALSE(got.empty()) << name;
        for (char c : {'\x1b', '\x16', '\x0c', '\x19', '\x0b', '\x06'}) {
            EXPECT_EQ(got.find(c), std::string::npos) << name << " holds byte " << int(c);
        }
    }
    fake_.ClearCallerReceived();
    ShowDisplayFile("codes.ans", 0);
    EXPECT_NE(Caller().find("Hello JOHN SMITH!"), std::string::npos);
    EXPECT_NE(Caller().find("Time left:  42|"), std::string::npos);
    EXPECT_NE(Caller().find("inner file"), std::string::npos);
}

}  // namespace
}  // namespace vantor_test
