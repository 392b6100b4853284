// Area, group, node and tag files: the .RDX index, USERON.BBS records per node, counts.
#include <cstring>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "tests/support/tempboard.h"

namespace {

using namespace bbstest;
using namespace vantor;

// A .RA file whose record k (1-based) has the name "Area k".
Bytes NamedRecords(std::size_t size, std::size_t count, std::size_t nameAt) {
    // The zero fill keeps every byte outside the name at 0, so a loaded record can be told from
    // its neighbours by the name alone.
    Bytes f(size * count, 0);
    for (std::size_t k = 1; k <= count; ++k) {
        std::string name = "Area " + std::to_string(k);
        // A string field is a length byte followed by its characters. Record 7 starts at 6 * size,
        // so the byte at nameAt there becomes 6 and the six bytes after it hold "Area 7".
        f[(k - 1) * size + nameAt] = static_cast<std::uint8_t>(name.size());
        std::memcpy(&f[(k - 1) * size + nameAt + 1], name.data(), name.size());
    }
    return f;
}

// Builds an .RDX file with one word per entry. The place in the list is the area or group number,
// counted from 1, and the value is the 1-based number of the record in the matching .RA file, with
// 0 for an empty entry. Index({1, 2, 7, 0}) is 8 bytes long.
Bytes Index(std::initializer_list<unsigned> entries) {
    Bytes b(entries.size() * 2);
    std::size_t i = 0;
    for (unsigned e : entries) PutWord(b, 2 * i++, e);
    return b;
}

class AreaFiles : public TempBoard {
  protected:
    // The record buffers belong to the whole program and outlive a test, so they are cleared here.
    // Otherwise a name left by an earlier test could satisfy a check after a load that did
    // nothing.
    void SetUp() override {
        TempBoard::SetUp();
        std::memset(ExitInfo.bytes, 0, kExitInfoSize);
        std::memset(MsgArea.bytes, 0, kMsgAreaSize);
        std::memset(UserOn.bytes, 0, kUserOnSize);
    }
};

TEST_F(AreaFiles, MessageAreaThroughItsIndex) {
    WriteFile(Sys("MESSAGES.RA"), NamedRecords(kMsgAreaSize, 8, 4));
    WriteFile(Sys("MESSAGES.RDX"), Index({1, 2, 7, 0}));

    // Area 3 takes the third index entry, which is 7. The entry differs from the area number on
    // purpose: a loader that skipped the index would return "Area 3".
    SetExitNumber(exitinfo::LastMsgArea, 3);
    ASSERT_TRUE(LoadMsgArea().Ok());
    EXPECT_EQ(GetString(MsgArea.bytes, msgarea::Name), "Area 7");

    // Outside the index, an empty entry, or area 0: failure, the record stays.
    for (unsigned area : {0u, 4u, 5u}) {
        SetExitNumber(exitinfo::LastMsgArea, area);
        EXPECT_FALSE(LoadMsgArea().Ok()) << area;
        EXPECT_EQ(GetString(MsgArea.bytes, msgarea::Name), "Area 7") << area;
    }
}

TEST_F(AreaFiles, IndexEntryPastTheRecordsIsReadError) {
    WriteFile(Sys("FILES.RA"), NamedRecords(kFileAreaSize, 2, 4));
    WriteFile(Sys("FILES.RDX"), Index({3}));
    // Area 1 is listed but points at record 3 of a file with two. An unlisted area makes the
    // loader return a failure, while this mismatch ends the process with code 100, so the call
    // runs inside EXPECT_EXIT.
    SetExitNumber(exitinfo::LastFileArea, 1);
    EXPECT_EXIT((void)LoadFileArea(), ::testing::ExitedWithCode(100), "");
}

TEST_F(AreaFiles, GroupsNeedBothFiles) {
    WriteFile(Sys("FGROUPS.RDX"), Index({2}));
    SetExitNumber(exitinfo::LastFileGroup, 1);
    // The index alone is not enough. The same call succeeds once FGROUPS.RA exists, and group 1
    // then leads through entry 2 to the second record.
    EXPECT_FALSE(LoadFileGroup().Ok());
    WriteFile(Sys("FGROUPS.RA"), NamedRecords(kGroupSize, 2, 2));
    ASSERT_TRUE(LoadFileGroup().Ok());
    EXPECT_EQ(GetString(FileGroup.bytes, grouprec::Name), "Area 2");
    EXPECT_FALSE(LoadMsgGroup().Ok());  // MGROUPS.* missing
}

TEST_F(AreaFiles, UserOnRecordOfThisNode) {
    Bytes file = Pattern(4 * kUserOnSize);
    WriteFile(Sys("USERON.BBS"), file);
    NodeNumber = "3";
    ASSERT_TRUE(TransferUserOn(Transfer::Read).Ok());
    // A record is 214 bytes, so node 3 starts at (3 - 1) * 214 = 428 and ends before 642.
    EXPECT_EQ(0, std::memcmp(UserOn.bytes, &file[428], kUserOnSize));

    SetNumber(UserOn.bytes, useron::NodeStatus, 255);
    SetString(UserOn.bytes, useron::NodeStatusText, "DOORWAY");
    ASSERT_TRUE(TransferUserOn(Transfer::Write).Ok());
    Bytes after = ReadFile(Sys("USERON.BBS"));
    ASSERT_EQ(after.size(), file.size());
    // The write may touch bytes 428 to 641 only, because the records around them belong to other
    // nodes.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 428, file.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 642, after.end(), file.begin() + 642));
    // Within the record the status is at 101, the length byte of the status text at 103 and its
    // first character at 104.
    EXPECT_EQ(after[428 + 101], 255);
    EXPECT_EQ(after[428 + 103], 7);
    EXPECT_EQ(0, std::memcmp(&after[428 + 104], "DOORWAY", 7));

    // Node "0" and an empty node number both fall back to the first record, the one node 1 uses.
    for (const char* node : {"1", "0", ""}) {
        NodeNumber = node;
        ASSERT_TRUE(TransferUserOn(Transfer::Read).Ok());
        EXPECT_EQ(0, std::memcmp(UserOn.bytes, &file[0], kUserOnSize)) << node;
    }
}

TEST_F(AreaFiles, UserOnNodeBeyondTheFile) {
    WriteFile(Sys("USERON.BBS"), Pattern(kUserOnSize));
    NodeNumber = "2";
    // The marker value shows that a failed read leaves the buffer alone. Node 2 needs bytes 214 to
    // 427, which the one-record file does not have until the write extends it to 428 bytes.
    std::memset(UserOn.bytes, 0x11, kUserOnSize);
    EXPECT_FALSE(TransferUserOn(Transfer::Read).Ok());
    EXPECT_EQ(UserOn.bytes[0], 0x11);
    ASSERT_TRUE(TransferUserOn(Transfer::Write).Ok());  // the write adds the node's record
    EXPECT_EQ(ReadFile(Sys("USERON.BBS")).size(), 2 * kUserOnSize);
    EXPECT_TRUE(TransferUserOn(Transfer::Read).Ok());
}

TEST_F(AreaFiles, TagListCountsAndKilobytes) {
    Bytes file(2 * kTagSize + 20, 0);            // the part record at the end does not count
    // A tag record is 50 bytes with its file size at offset 34, low byte first. The sizes add up
    // to 2536 bytes and the expected result is 2 K; cutting each size to whole units of 1024 first
    // would give 1 + 0 = 1.
    file[34] = 0x00, file[35] = 0x06;            // 1536
    file[50 + 34] = 0xE8, file[50 + 35] = 0x03;  // 1000
    WriteFile(Node("TAGLIST.RA"), file);
    ASSERT_TRUE(ReadTagList().Ok());
    EXPECT_TRUE(TagListRead);
    EXPECT_EQ(TaggedCount, 2);
    EXPECT_EQ(TaggedK, 2);

    // The count is kept in one byte, so 256 records read as 0 although the call succeeds. A count
    // of 0 therefore does not prove that the list is empty.
    WriteFile(Node("TAGLIST.RA"), Bytes(256 * kTagSize, 0));
    ASSERT_TRUE(ReadTagList().Ok());
    EXPECT_EQ(TaggedCount, 0);  // 256 wraps

    // The flag is still true from the reads above, so this shows that a failed read clears it.
    std::filesystem::remove(Node("TAGLIST.RA"));
    EXPECT_FALSE(ReadTagList().Ok());
    EXPECT_FALSE(TagListRead);
}

TEST_F(AreaFiles, MessageBaseFilesFromMsgBasePath) {
    // The fixture does not clear ConfigRa, so this test does it before setting the one field it
    // needs.
    std::memset(ConfigRa.bytes, 0, kConfigSize);
    std::string base = (root / "msgbase").string();  // no closing separator
    SetString(ConfigRa.bytes, configra::MsgBasePath, base);
    WriteFile(root / "msgbase" / "USERSXI.BBS", Bytes(1000, 0));
    Bytes info = Pattern(kMsgInfoSize);
    WriteFile(root / "msgbase" / "MSGINFO.BBS", info);

    ASSERT_TRUE(CountUsersXi().Ok());
    // 1000 bytes hold five records of 200 bytes each.
    EXPECT_EQ(UserRecordCount, 5u);
    // CountUsersXi closes the path inside the ConfigRa record itself, and LoadMsgInfo then works
    // from the path in that form.
    EXPECT_EQ(ConfigString(configra::MsgBasePath), base + "\\");
    ASSERT_TRUE(LoadMsgInfo().Ok());
    EXPECT_EQ(0, std::memcmp(MsgInfo.bytes, info.data(), kMsgInfoSize));
    EXPECT_EQ(GetNumber(MsgInfo.bytes, ElementOf(msginfo::ActiveMsgs, 2)),
              info[4 + 2 * 3] | (info[5 + 2 * 3] << 8));  // area 3 at offset 4 + 2 x 3

    // One byte too few counts as a read error with exit code 100, not as a failure returned to the
    // caller.
    WriteFile(root / "msgbase" / "MSGINFO.BBS", Pattern(kMsgInfoSize - 1));
    EXPECT_EXIT((void)LoadMsgInfo(), ::testing::ExitedWithCode(100), "");
}

}  // namespace
