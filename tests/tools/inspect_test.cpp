// The drop-file inspector: every named field shown, fields set with every other byte
// kept, bad values refused without a write, and damaged files described, not trusted.
#include "tools/inspect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/layouts.h"
#include "tests/support/host_helpers.h"

namespace vantor {
namespace {

// Ends each line with a newline, the last one too, so a test can pin a whole line by searching for
// "\nName = " or for a value followed by "\n".
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A record of arbitrary bytes, so that a change anywhere else would show.
std::vector<std::uint8_t> NoiseRecord(std::size_t size) {
    // Fully rewritten below, so the zero fill does not survive into the result.
    std::vector<std::uint8_t> r(size);
    // 37 is odd, so 256 consecutive bytes take 256 different values: byte 0 is 11, byte 1 is 48,
    // and byte 7 is 270 & 0xFF = 14. A field that lands in the wrong place therefore meets bytes
    // unlike its own.
    for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
    return r;
}

// Walks the layout tables themselves, so a field added to a layout is covered without touching
// this test. Both the header of the second record and each field's line must turn up in the text.
TEST(Inspector, ShowsEveryNamedFieldOfEveryLayout) {
    for (const Layout* layout : AllLayouts()) {
        // Two zeroed records, because the record number appears in the header when a file holds
        // more than one; a single record is headed by the bare name.
        const std::vector<std::uint8_t> bytes(layout->length * 2, 0);
        const std::string text = Joined(InspectRecords(*layout, bytes));
        EXPECT_NE(text.find(std::string("[") + layout->name + " record 2]"), std::string::npos);
        for (std::size_t i = 0; i < layout->fieldCount; ++i) {
            const FieldDesc& f = layout->fields[i];
            // An array is shown under its name and element count, as in "PagingStart[7] = ", while
            // a field with a count of 1 keeps its plain name.
            const std::string name =
                std::string(f.name) + (f.count > 1 ? "[" + std::to_string(f.count) + "]" : "");
            // The newline in front anchors the name at the start of a line, so a field whose name
            // ends another field's name cannot pass for it.
            EXPECT_NE(text.find("\n" + name + " = "), std::string::npos)
                << layout->name << " " << name;
        }
    }
}

// One record holds a value of each kind, including odd ones: a quote and a high byte in a string,
// a boolean of 2, and a length byte that cannot be right.
TEST(Inspector, ValuesReadAsTheirTypes) {
    std::vector<std::uint8_t> rec(kExitInfoSize, 0);
    SetString(rec.data(), exitinfo::UserName, "Jane \"J\" Caller\x82");
    SetNumber(rec.data(), exitinfo::TimeRemaining, 42);
    SetNumber(rec.data(), exitinfo::Attributes1, 0x0E);
    // Negative on purpose: the value has to be read back as signed, not as a large unsigned
    // number.
    SetNumber(rec.data(), exitinfo::Credit, -5);
    SetChar(rec.data(), exitinfo::Protocol, 'Z');
    // Any nonzero byte counts as true, and the text keeps the raw 2 beside the word so that the
    // unusual byte stays visible.
    rec[exitinfo::WantsChat.offset] = 2;
    rec[exitinfo::FlagSets.offset] = 0x81;
    rec[exitinfo::Handle.offset] = 200;  // length byte beyond the capacity of 35
    const std::string text = Joined(InspectRecords(exitinfo::kLayout, rec));
    // Most of these end in a newline, which proves that nothing follows the value. The last is a
    // fragment, as it sits inside the remark about the Handle length byte.
    for (const char* want : {"UserName = \"Jane \\\"J\\\" Caller\\x82\"\n", "TimeRemaining = 42\n",
                             "Attributes1 = 14 (0x0E)\n", "Credit = -5\n", "Protocol = \"Z\"\n",
                             "WantsChat = true (2)\n", "FlagSets = 0x81, 0x00, 0x00, 0x00\n",
                             "exceeds the capacity 35"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_NE(text.find("[EXITINFO.BBS]\n"), std::string::npos) << "one record, no number";

    // 100 bytes cannot hold one record of 2363, so the inspector has to say so instead of decoding
    // fields past the end.
    std::vector<std::uint8_t> shortFile(100, 0);
    EXPECT_NE(Joined(InspectRecords(exitinfo::kLayout, shortFile)).find("less than one 2363-byte"),
              std::string::npos);
}

// Two halves: first that bytes outside the field's range survive a set, then that the bytes inside
// it hold the value asked for.
TEST(Inspector, SetChangesOnlyTheNamedFieldsBytes) {
    struct Case {
        const char* assignment;
        // The field the assignment is expected to touch; its offset and width mark the range that
        // the comparison below leaves out.
        FieldDesc field;
    } cases[] = {
        {"TimeRemaining=30", DescOf(exitinfo::TimeRemaining)},
        {"timeremaining = 0x1E", DescOf(exitinfo::TimeRemaining)},
        {"Handle = \"Jay\\x82\"", DescOf(exitinfo::Handle)},
        {"Location=Far Away", DescOf(exitinfo::Location)},
        {"WantsChat=yes", DescOf(exitinfo::WantsChat)},
        {"FlagSets = 0x81, 0, 0, 3", DescOf(exitinfo::FlagSets)},
        {"Credit=-100", DescOf(exitinfo::Credit)},
        {"Protocol=X", DescOf(exitinfo::Protocol)},
        {"PasswordCrc=0xEDB88320", DescOf(exitinfo::PasswordCrc)},
        {"LastDate=02-29-96", DescOf(exitinfo::LastDate)},
        {"SubDate=\"  -  -  \"", DescOf(exitinfo::SubDate)},
        {"Birthdate=12-31-70", DescOf(exitinfo::Birthdate)},
        {"LoginTime=23:59", DescOf(exitinfo::LoginTime)},
        {"LastTime=00:00", DescOf(exitinfo::LastTime)},
        {"FlagSets[2]=255", DescOf(exitinfo::FlagSets)},
        {"FlagSets[4] = 0x80", DescOf(exitinfo::FlagSets)},
    };
    for (const Case& c : cases) {
        // A fresh noise record for each case, so that one assignment cannot hide the stray write
        // of another.
        const std::vector<std::uint8_t> before = NoiseRecord(kExitInfoSize);
        std::vector<std::uint8_t> rec = before;
        // Comparing the text with "" checks for success and, when it fails, prints the reason,
        // which a plain Ok() would not.
        EXPECT_EQ(SetFieldFromText(exitinfo::kLayout, rec.data(), c.assignment).Text(), "")
            << c.assignment;
        const std::size_t from = c.field.offset;
        // For "FlagSets[2]=255" this spans the whole run of four bytes, so the loop says nothing
        // about the other three; the FlagSets check at the end of the test does.
        const std::size_t to = from + FieldWidth(c.field);
        for (std::size_t i = 0; i < rec.size(); ++i) {
            if (i >= from && i < to) continue;
            ASSERT_EQ(rec[i], before[i]) << c.assignment << " byte " << i;
        }
    }
    std::vector<std::uint8_t> rec(kExitInfoSize, 0);
    ASSERT_TRUE(SetFieldFromText(exitinfo::kLayout, rec.data(), "TimeRemaining=30").Ok());
    ASSERT_TRUE(SetFieldFromText(exitinfo::kLayout, rec.data(), "Handle = \"Jay\\x82\"").Ok());
    ASSERT_TRUE(SetFieldFromText(exitinfo::kLayout, rec.data(), "WantsChat=yes").Ok());
    ASSERT_TRUE(SetFieldFromText(exitinfo::kLayout, rec.data(), "PasswordCrc=0xEDB88320").Ok());
    // 0xEDB88320 lies above the largest signed 32-bit number, so the signed read gives a negative
    // value; the cast brings the same bit pattern back for comparison.
    EXPECT_EQ(static_cast<std::uint32_t>(GetSigned(rec.data(), exitinfo::PasswordCrc)),
              0xEDB88320u);
    EXPECT_EQ(GetNumber(rec.data(), exitinfo::TimeRemaining), 30u);
    // The assignment spells the byte as the four characters \x82; the record must hold the single
    // byte 0x82.
    EXPECT_EQ(GetString(rec.data(), exitinfo::Handle), "Jay\x82");
    // Looks at the raw byte, since "yes" has to be stored as exactly 1 and not merely as something
    // nonzero.
    EXPECT_EQ(rec[exitinfo::WantsChat.offset], 1);
    // One byte of a byte run, the others as they were.
    ASSERT_TRUE(SetFieldFromText(exitinfo::kLayout, rec.data(), "FlagSets = 1, 2, 3, 4").Ok());
    EXPECT_EQ(SetFieldFromText(exitinfo::kLayout, rec.data(), "FlagSets[2]=255").Text(), "");
    // Elements count from 1, so [2] is the second byte: 1, 2, 3, 4 becomes 1, 255, 3, 4.
    EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + exitinfo::FlagSets.offset,
                                        rec.begin() + exitinfo::FlagSets.offset + 4),
              (std::vector<std::uint8_t>{1, 255, 3, 4}));
}

// Each text fails for its own reason, often just past a limit: 65536 for a word, 256 for a byte,
// 24:00 for a time, and 02-29-97 because 1997 is not a leap year.
TEST(Inspector, SetRefusesValuesThatDoNotFit) {
    const char* refused[] = {
        "TimeRemaining=65536",
        "TimeRemaining=-1",
        "TimeRemaining=ten",
        "Attributes1=256",
        "NoSuchField=1",
        "WantsChat=maybe",
        "Protocol=XY",
        "FlagSets=1,2,3",
        "FlagSets=1,2,3,300",
        "Security",
        "Handle=\"open",
        "Credit=0x100000000",
        "UserName=123456789012345678901234567890123456",  // 36 characters, 35 fit
        // Dates as MM-DD-YY, times as HH:MM, each part in its range.
        "LastDate=13-45-99",
        "LastDate=00-10-96",
        "LastDate=02-30-96",
        "LastDate=02-29-97",
        "LastDate=04-31-96",
        "FirstDate=1-15-95",
        "FirstDate=01/15/95",
        "Birthdate=01-15-1995",
        "SubDate=",
        "LoginTime=24:00",
        "LoginTime=12:60",
        "LoginTime=9:30",
        "EventTime=12-30",
        // Byte runs by element: within the run, each a byte.
        "FlagSets[0]=1",
        "FlagSets[5]=1",
        "FlagSets[2]=256",
        "FlagSets[2]=-1",
        "FlagSets[2]=x",
    };
    for (const char* a : refused) {
        const std::vector<std::uint8_t> before = NoiseRecord(kExitInfoSize);
        std::vector<std::uint8_t> rec = before;
        EXPECT_FALSE(SetFieldFromText(exitinfo::kLayout, rec.data(), a).Ok()) << a;
        // The status alone is not enough: a setter that wrote part of a list before meeting the
        // bad item, as in "FlagSets=1,2,3,300", would be caught here.
        EXPECT_EQ(rec, before) << a;
    }
    std::vector<std::uint8_t> config(6331, 0);
    EXPECT_FALSE(
        SetFieldFromText(*FindLayout("CONFIG.RA"), config.data(), "PagingStart=08:00").Ok())
        << "an array needs an element number";
    // PagingStart has seven elements counted from 1, so 7 is the last that is taken and 8, below,
    // is refused.
    EXPECT_EQ(
        SetFieldFromText(*FindLayout("CONFIG.RA"), config.data(), "PagingStart[7]=09:30").Text(),
        "");
    EXPECT_FALSE(
        SetFieldFromText(*FindLayout("CONFIG.RA"), config.data(), "PagingStart[8]=09:30").Ok());
}

// Covers the two formats that have no fixed record: DOOR.SYS as numbered text lines, and the
// prompt file with its index of little-endian words.
TEST(Inspector, DoorSysAndPromptFiles) {
    const std::string door = "COM2:\r\n115200\r\n8\r\n12345\r\n";
    const std::string d = Joined(InspectDoorSys({door.begin(), door.end()}));
    // COM ports count from 1 and FOSSIL ports from 0, so COM2 is port 1.
    EXPECT_NE(d.find("Line 1 = \"COM2:\"  ; ComPort: FOSSIL port 1"), std::string::npos) << d;
    // The line is shown as it stands, 12345, with the NodeNumber taken from it beside it, which
    // keeps three characters.
    EXPECT_NE(d.find("Line 4 = \"12345\"  ; NodeNumber \"123\""), std::string::npos) << d;
    const std::string local = "COM0:\r\n";
    EXPECT_NE(Joined(InspectDoorSys({local.begin(), local.end()})).find("local port"),
              std::string::npos);

    // Two prompts: index 0..5, prompt 1 at 6 (colour 0x1E, "Hi"), prompt 2 at 9 (colour 0,
    // "ByeY"); a third file whose index points past its end.
    std::vector<std::uint8_t> p = {2, 0, 6, 0, 9, 0, 0x1E, 'H', 'i', 0, 'B', 'y', 'e', 'Y'};
    const std::string t = Joined(InspectPromptFile(p));
    EXPECT_NE(t.find("LastPrompt = 2\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Prompt 1 = 0x1E \"Hi\"\n"), std::string::npos) << t;
    // The last prompt has no index entry after it here, so its text runs to the end of the file,
    // and the closing "Y" is shown as part of it.
    EXPECT_NE(t.find("Prompt 2 = 0x00 \"ByeY\"\n"), std::string::npos) << t;
    // Claims three prompts, whose index needs 8 bytes, in a file of 6: the index breaks off, and
    // the starts 8 and 200 both lie past the end. Each fault must get its own remark.
    std::vector<std::uint8_t> bad = {3, 0, 8, 0, 200, 0};
    const std::string b = Joined(InspectPromptFile(bad));
    EXPECT_NE(b.find("do not lie within the file"), std::string::npos) << b;
    EXPECT_NE(b.find("the index ends"), std::string::npos) << b;
}

TEST(Inspector, SetWritesTheFileBackWithItsTail) {
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place.
    char tmpl[] = "/tmp/lumora-inspect-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string path = dir + "/EXITINFO.BBS";
    std::vector<std::uint8_t> bytes =
        NoiseRecord(kExitInfoSize + 7);  // a longer file keeps its tail
    vantor_test::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
    std::string out, err;
    EXPECT_EQ(RunInspector({"set", path, "TimeRemaining=30", "Security=20"}, out, err), 0) << err;
    std::string after = vantor_test::ReadFileText(path);
    ASSERT_EQ(after.size(), bytes.size());
    // The expected bytes are made with the plain layout setters, so the inspector's own parsing is
    // not used to check itself.
    SetNumber(bytes.data(), exitinfo::TimeRemaining, 30);
    SetNumber(bytes.data(), exitinfo::Security, 20);
    // The file text is plain char, which may be signed; without the cast a byte such as 0xC4 would
    // compare as a negative number and never match.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin(), [](std::uint8_t a, char b) {
        return a == static_cast<std::uint8_t>(b);
    }));

    // One bad assignment: nothing is written, not even the good one before it.
    EXPECT_EQ(RunInspector({"set", path, "TimeRemaining=5", "Security=x"}, out, err), 1);
    EXPECT_EQ(vantor_test::ReadFileText(path), after);
    // Exit code 2 although the file does not exist either: the name is turned down before any
    // reading. A missing EXITINFO.BBS, below, gives 1.
    EXPECT_EQ(RunInspector({"set", dir + "/CONFIG.RA", "InactivityLimit=5"}, out, err), 2);
    // The earlier runs used the same string, so it is emptied to make sure the message looked for
    // comes from the next run.
    err.clear();
    EXPECT_EQ(RunInspector({"set", dir + "/NOFILE/EXITINFO.BBS", "Security=5"}, out, err), 1);
    EXPECT_NE(
        err.find(dir + "/NOFILE/EXITINFO.BBS (opened for reading): No such file or directory"),
        std::string::npos)
        << err;
    EXPECT_EQ(RunInspector({dir + "/ODD.TXT"}, out, err), 2);
    EXPECT_EQ(RunInspector({}, out, err), 2);
    std::filesystem::remove_all(dir);
}

// A drop file that is a link to, or a second name of, a stranger's file: the change is
// written as a new file under the name; the stranger's bytes stay as they were.
TEST(Inspector, SetNeverWritesThroughALink) {
    char tmpl[] = "/tmp/lumora-inspect-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string path = dir + "/EXITINFO.BBS";
    const std::vector<std::uint8_t> bytes = NoiseRecord(kExitInfoSize);
    const std::string stranger(bytes.begin(), bytes.end());
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        // Takes away the name left by the previous round and not what it points to; creating a
        // link fails when the name already exists.
        std::filesystem::remove(path);
        vantor_test::WriteFileText(dir + "/victim", stranger);
        if (hard) {
            std::filesystem::create_hard_link(dir + "/victim", path);
        } else {
            std::filesystem::create_symlink(dir + "/victim", path);
        }
        std::string out, err;
        EXPECT_EQ(RunInspector({"set", path, "Security=20"}, out, err), 0) << err;
        EXPECT_EQ(vantor_test::ReadFileText(dir + "/victim"), stranger);
        // symlink_status does not follow the link, so a symbolic link left in place would show up
        // here. For the hard link the proof is the unchanged victim above.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        std::vector<std::uint8_t> expected = bytes;
        SetNumber(expected.data(), exitinfo::Security, 20);
        EXPECT_EQ(vantor_test::ReadFileText(path), std::string(expected.begin(), expected.end()));
    }
    std::filesystem::remove_all(dir);
}

// Every string of a drop file is the caller's to choose, and the inspector's text goes to
// the sysop's terminal: whatever bytes a name holds, only printable ASCII comes out, and
// the escapes read back as the bytes.
TEST(Inspector, HostileStringsReachTheTerminalEscaped) {
    const Layout* exit = nullptr;
    for (const Layout* layout : AllLayouts())
        if (std::string(layout->name) == "EXITINFO.BBS") exit = layout;
    ASSERT_NE(exit, nullptr);
    // Eight blocks of 32 cover all 256 byte values. With the quote and backslash added below, a
    // name is 34 characters and still fits the 35 of UserName.
    for (int first = 0; first < 256; first += 32) {
        std::vector<std::uint8_t> rec(exit->length, 0);
        std::string name;
        for (int b = first; b < first + 32; ++b) name += static_cast<char>(b);
        name += "\"\\";
        SetString(rec.data(), exitinfo::UserName, name.substr(0, exitinfo::UserName.size));
        // The same bytes serve as a whole DOOR.SYS; the first block holds CR and LF, so there they
        // also act as line ends.
        std::vector<std::uint8_t> door(name.begin(), name.end());
        std::string text = Joined(InspectRecords(*exit, rec)) + Joined(InspectDoorSys(door));
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE((b >= 32 && b < 127) || c == '\n')
                << "byte " << int{b} << " from " << first;
        }
        std::vector<std::uint8_t> back(exit->length, 0);
        const std::string line = "UserName = ";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        const std::string value =
            text.substr(at + line.size(), text.find('\n', at) - at - line.size());
        // The shown value, quotes and escapes included, is fed back unchanged, so the inspector's
        // output must be valid input for its own setter.
        EXPECT_EQ(SetFieldFromText(*exit, back.data(), "UserName=" + value).Text(), "");
        EXPECT_EQ(GetString(back.data(), exitinfo::UserName),
                  name.substr(0, exitinfo::UserName.size));
    }
}

}  // namespace
}  // namespace vantor
