// DOOR.SYS: the port from line 1, the node number from line 4, short and odd files.
#include "engine/bbsfiles/doorsys.h"
#include "tests/support/tempboard.h"

namespace {

using namespace bbstest;

TEST(DoorSysPort, LineOneNamesThePort) {
    struct Case {
        const char* line;
        std::uint16_t port;
    };
    // The port is the number after COM less one, so COM10 gives 9; letter case, the colon and
    // trailing blanks make no difference. COM0 gives 0xFFFF, which is 0 - 1 in 16 bits and also
    // the result for a line that names no port.
    const Case cases[] = {
        {"COM1:", 0},  {"COM2:", 1},      {"COM2", 1},  {"com4:", 3},      {"COM1:  ", 0},
        {"COM10:", 9}, {"COM0:", 0xFFFF}, {"", 0xFFFF}, {"LOCAL", 0xFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(vantor::PortFromComLine(c.line), c.port) << c.line;
}

class DoorSysFile : public TempBoard {};

TEST_F(DoorSysFile, ReadsPortAndNodeNumberCutToThreeCharacters) {
    WriteText(Node("DOOR.SYS"), "COM2:\r\n38400\r\n8\r\n12345\r\n38400\r\nY\r\nN\r\nY\r\nY\r\n");
    // A start value that no line of the file could produce shows that the 1 really comes from
    // "COM2:".
    vantor::FossilPort = 77;
    ASSERT_TRUE(vantor::ReadDoorSys().Ok());
    EXPECT_EQ(vantor::FossilPort, 1);
    EXPECT_EQ(vantor::NodeNumber, "123");
    EXPECT_EQ(vantor::NodeNumberValue(), 123);
}

TEST_F(DoorSysFile, LinuxLineEndsAndMissingLines) {
    WriteText(Node("door.sys"), "COM0:\n0\n8\n");
    vantor::NodeNumber = "9";
    ASSERT_TRUE(vantor::ReadDoorSys().Ok());
    EXPECT_EQ(vantor::FossilPort, 0xFFFF);
    EXPECT_EQ(vantor::NodeNumber, "");
    EXPECT_EQ(vantor::NodeNumberValue(), 0);
}

TEST_F(DoorSysFile, MissingFileChangesNothing) {
    vantor::FossilPort = 3;
    vantor::NodeNumber = "4";
    EXPECT_FALSE(vantor::ReadDoorSys().Ok());
    EXPECT_EQ(vantor::FossilPort, 3);
    EXPECT_EQ(vantor::NodeNumber, "4");
}

}  // namespace
