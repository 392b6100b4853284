// The DOS path resolver and the file operations on top of it, against a real directory.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/host_helpers.h"

namespace {

class Files : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vantor-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("VANTOR_DRIVE_C", root_.c_str(), 1);
        unsetenv("VANTOR_DRIVE_Q");
    }
    void TearDown() override {
        unsetenv("VANTOR_DRIVE_C");
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void MakeDir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }
    void MakeFile(const std::string& rel, const std::string& text) {
        std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
    }
    std::string Slurp(const std::string& rel) {
        std::ifstream in(root_ + "/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string root_;
};

TEST_F(Files, ResolverMapsDrivesSeparatorsAndCase) {
    MakeDir("Ra");
    MakeDir("Ra/Node1");
    MakeFile("Ra/Node1/door.sys", "x");
    MakeDir("TXt");  // two names that differ only in case: sorted order decides
    MakeDir("tXT");
    const std::string r = root_;
    struct Case {
        std::string dos, host;
    } cases[] = {
        {"C:\\RA\\NODE1\\DOOR.SYS", r + "/Ra/Node1/door.sys"},
        {"c:/ra/node1\\Door.Sys", r + "/Ra/Node1/door.sys"},
        {r + "/RA\\node1/DOOR.SYS", r + "/Ra/Node1/door.sys"},
        {"C:\\RA\\NODE1\\NEW.TXT", r + "/Ra/Node1/NEW.TXT"},  // new files keep their name
        {"C:\\RA\\NOPE\\Door.Sys", r + "/Ra/NOPE/Door.Sys"},  // so does all below a new one
        {"C:\\RA\\", r + "/Ra/"},                             // a directory keeps its end
        {"C:\\txt", r + "/TXt"},                              // first in sorted order
        {"C:\\tXT", r + "/tXT"},                              // the exact name first
        {"Q:\\tmp", "/tmp"},                                  // unmapped drive: from /
        {"C:\\RA\\.\\NODE1\\..\\NODE1\\DOOR.SYS", r + "/Ra/Node1/../Node1/door.sys"},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::ResolvePath(c.dos), c.host) << c.dos;
    // The mapped drive's own value may end in a separator, too.
    setenv("VANTOR_DRIVE_C", (r + "/").c_str(), 1);
    EXPECT_EQ(plat::ResolvePath("C:\\RA\\NODE1\\DOOR.SYS"), r + "/Ra/Node1/door.sys");
    EXPECT_EQ(plat::ResolvePath(""), "");
}

// A directory the resolver passed through a moment ago, and still trusts as it was, may
// gain a subdirectory from another program (the board making a node directory): a path
// into it still finds its files whatever their case.
TEST_F(Files, ResolverFindsADirectoryMadeSinceItsParentWasListed) {
    MakeDir("Ra");
    MakeDir("Ra/Node1");
    const std::string r = root_;
    EXPECT_EQ(plat::ResolvePath("C:\\RA\\NODE1\\DOOR.SYS"), r + "/Ra/Node1/DOOR.SYS");
    MakeDir("Ra/Node2");  // straight through the system, as another program would
    MakeFile("Ra/Node2/door.sys", "x");
    EXPECT_EQ(plat::ResolvePath("C:\\RA\\NODE2\\DOOR.SYS"), r + "/Ra/Node2/door.sys");
}

// The resolver finds a name by a stat of the name as given and in upper case, and else of
// every mix of case (a long name, or one in a small directory, by reading the directory
// once); the answer stays the one a whole listing gives: the exact name, else the first in
// sorted order of the names equal to it ignoring case. Each case holds in the directory a
// path ends in and in one it only passes through, small and big, also after another
// process changed the directory.
TEST_F(Files, ResolverFindsByStatWhatTheListingWouldChoose) {
    struct Case {
        std::vector<std::string> present;
        std::string asked, found;
    } cases[] = {
        {{"node1.ra"}, "NODE1.RA", "node1.ra"},
        {{"NODE1.ra", "node1.ra"}, "Node1.RA", "NODE1.ra"},
        {{"Node1.Ra", "node1.ra"}, "NODE1.RA", "Node1.Ra"},
        {{"NODE1.RA", "node1.ra"}, "node1.ra", "node1.ra"},
        {{"NODE1.RA", "node1.ra"}, "Node1.ra", "NODE1.RA"},
        {{"nOde1.ra"}, "NODE1.RA", "nOde1.ra"},
        {{"NODE2.RA"}, "NODE1.RA", ""},
        {{"exitinfo.bbs", "EXITINFO.bbs"}, "ExitInfo.Bbs", "EXITINFO.bbs"},
        {{"exitinfo.bbs"}, "EXITINFO.BBS", "exitinfo.bbs"},
        {{"EXITINFO.BAK"}, "EXITINFO.BBS", ""},
    };
    const struct Mode {
        const char* name;
        int watchError;
        long fileSystem;
    } modes[] = {{"watched", 0, 0}, {"no watch left", ENOSPC, 0}, {"on NFS", 0, 0x6969}};
    int n = 0;
    for (const Mode& mode : modes) {
        for (const Case& c : cases) {
            for (const auto& [onTheWay, fillers] :
                 {std::pair{false, 0}, {true, 0}, {false, 300}, {true, 300}}) {
                SCOPED_TRACE(std::string(mode.name) + ", " + c.asked +
                             (onTheWay ? ", on the way" : "") +
                             (fillers ? ", in a big directory" : ""));
                vantor_test::FakePlatform fake;
                fake.folderWatchError = mode.watchError;
                fake.folderFileSystem = mode.fileSystem;
                const std::string dir = "D" + std::to_string(++n);
                MakeDir(dir);
                for (int i = 0; i < fillers; ++i)
                    MakeFile(dir + "/A-FILE-OF-ANOTHER-NAME-" + std::to_string(i), "");
                // Each name a file at the end of the path, or a directory on its way.
                auto make = [&](const std::string& name) {
                    if (onTheWay)
                        MakeDir(dir + "/" + name);
                    else
                        MakeFile(dir + "/" + name, name);
                };
                const std::string tail = onTheWay ? "\\X" : "";
                const std::string dos = "C:\\" + dir + "\\" + c.asked + tail;
                auto expected = [&](const std::string& found) {
                    return root_ + "/" + dir + "/" + (found.empty() ? c.asked : found) +
                           (onTheWay ? "/X" : "");
                };
                // Looked up before the names are there, then after another process made
                // them and the program waited, and once more.
                EXPECT_EQ(plat::ResolvePath(dos), expected(""));
                for (const std::string& name : c.present) make(name);
                plat::IdleWait(0);
                EXPECT_EQ(plat::ResolvePath(dos), expected(c.found));
                EXPECT_EQ(plat::ResolvePath(dos), expected(c.found));
            }
        }
    }
}

// A name on the way must hold the rest of the path: a FIFO or a file that wins by its
// case is passed over for the folder of another case, and the FIFO is named.
TEST_F(Files, ResolverPassesOverANameOnTheWayThatIsNoFolder) {
    MakeDir("node1");
    MakeFile("node1/door.sys", "x");
    ASSERT_EQ(mkfifo((root_ + "/NODE1").c_str(), 0666), 0);
    MakeFile("Node1", "a file");
    vantor_test::FakePlatform fake;
    EXPECT_EQ(plat::ResolvePath("C:\\NODE1\\DOOR.SYS"), root_ + "/node1/door.sys");
    plat::IdleWait(0);  // the resolver's refusals are told at the next wait
    ASSERT_EQ(fake.ConsoleLines().size(), 1u);
    EXPECT_NE(fake.ConsoleLines()[0].find(root_ + "/NODE1 is a FIFO"), std::string::npos)
        << fake.ConsoleLines()[0];
    // The name itself, at the end of a path, is still the FIFO, which an open refuses.
    EXPECT_EQ(plat::ResolvePath("C:\\NODE1"), root_ + "/NODE1");
}

// A DOS path separates at either slash, a host path at "/" only, where "\\" is part of a
// name; both keep the closing separator and give nothing for a bare name.
TEST(DirectoryOf, DosAndHostPaths) {
    struct Case {
        const char* path;
        const char* dos;
        const char* host;
    };
    const Case cases[] = {
        {"C:\\RA\\LUMORA.EXE", "C:\\RA\\", ""},
        {"/bbs/doors/lumora", "/bbs/doors/", "/bbs/doors/"},
        {"/opt/a/b\\lumora", "/opt/a/b\\", "/opt/a/"},
        {"C:/RA\\MAIN.LUM", "C:/RA\\", "C:/"},
        {"lumora", "", ""},
        {"/lumora", "/", "/"},
        {"dir/", "dir/", "dir/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::DirectoryOf(c.path), c.dos) << c.path;
        EXPECT_EQ(plat::HostDirectoryOf(c.path), c.host) << c.path;
    }
}

TEST_F(Files, StartUpReportsADriveMappingThatIsNoDirectory) {
    const vantor_test::SavedSignals signals;  // the start-up installs the program's handlers
    setenv("VANTOR_DRIVE_D", (root_ + "/missing").c_str(), 1);
    setenv("VANTOR_CONSOLE", "none", 1);
    char prog[] = "lumora";
    char* argv[] = {prog, nullptr};
    std::vector<std::string> problems = plat::Init(1, argv);
    unsetenv("VANTOR_DRIVE_D");
    unsetenv("VANTOR_CONSOLE");
    ASSERT_EQ(problems.size(), 1u);  // C: is the test's directory, which is fine
    EXPECT_EQ(problems[0], "VANTOR_DRIVE_D: " + root_ + "/missing is not a directory");
}

TEST_F(Files, OperationsGoThroughTheResolver) {
    MakeDir("Ra");
    {
        auto created = plat::FileOpen("C:\\RA\\LOG.TXT", plat::OpenMode::Create);
        ASSERT_TRUE(created.Ok()) << created.Problem().Text();
        created->Write("hello world", 11);
        ASSERT_TRUE(created->Close().Ok());
    }
    EXPECT_EQ(Slurp("Ra/LOG.TXT"), "hello world");
    EXPECT_TRUE(plat::FileExists("c:\\ra\\log.txt"));
    EXPECT_FALSE(plat::FileExists("C:\\RA"));  // a directory is not a file
    const auto directory = plat::FileOpen("C:\\RA", plat::OpenMode::Read);
    ASSERT_FALSE(directory.Ok());
    EXPECT_EQ(directory.Problem().Text(),
              root_ + "/Ra (opened for reading): " + std::strerror(EISDIR));

    {
        auto h = plat::FileOpen("c:/ra/log.txt", plat::OpenMode::ReadWrite);
        ASSERT_TRUE(h.Ok());
        EXPECT_EQ(h->Size(), 11);
        h->Seek(6);
        char buf[16] = {};
        EXPECT_EQ(h->Read(buf, sizeof buf), 5u);
        EXPECT_EQ(std::string(buf), "world");
        EXPECT_EQ(h->Read(buf, sizeof buf), 0u);
        h->Seek(0);
        h->Write("J", 1);
    }  // closed as it goes
    EXPECT_EQ(Slurp("Ra/LOG.TXT"), "Jello world");

    const auto missing = plat::FileOpen("C:\\RA\\MISSING.TXT", plat::OpenMode::Append);
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Problem().What(), root_ + "/Ra/MISSING.TXT (opened to be appended to)");
    EXPECT_EQ(missing.Problem().Code(), ENOENT);
    EXPECT_FALSE(plat::FileOpen("C:\\RA\\MISSING.TXT", plat::OpenMode::ReadWrite).Ok());
    EXPECT_FALSE(plat::FileExists("C:\\RA\\MISSING.TXT"));
    {
        auto h = plat::FileOpen("C:\\RA\\log.TXT", plat::OpenMode::Append);
        ASSERT_TRUE(h.Ok());
        h->Write("!", 1);
    }
    EXPECT_EQ(Slurp("Ra/LOG.TXT"), "Jello world!");

    EXPECT_TRUE(plat::FileRename("C:\\RA\\LOG.TXT", "C:\\RA\\OLD.TXT").Ok());
    EXPECT_EQ(Slurp("Ra/OLD.TXT"), "Jello world!");
    EXPECT_TRUE(plat::FileDelete("c:\\ra\\old.txt").Ok());
    EXPECT_FALSE(plat::FileDelete("c:\\ra\\old.txt").Ok());
    EXPECT_FALSE(plat::FileRename("C:\\RA\\OLD.TXT", "C:\\RA\\NEW.TXT").Ok());
}

TEST_F(Files, WholeFileHelpers) {
    MakeDir("Node");
    MakeFile("Node/EXITINFO.BBS", "0123456789");
    const auto data = plat::ReadWholeFile("C:\\NODE\\exitinfo.bbs");
    ASSERT_TRUE(data.Ok());
    EXPECT_EQ(std::string(data->begin(), data->end()), "0123456789");
    EXPECT_FALSE(plat::ReadWholeFile("C:\\NODE\\NONE.BBS").Ok());

    EXPECT_TRUE(plat::WriteExistingFile("C:\\NODE\\EXITINFO.BBS", {'a', 'b'}).Ok());
    EXPECT_EQ(Slurp("Node/EXITINFO.BBS"), "ab");  // truncated to the new length
    EXPECT_FALSE(plat::WriteExistingFile("C:\\NODE\\NONE.BBS", {'a'}).Ok());
    EXPECT_FALSE(plat::FileExists("C:\\NODE\\NONE.BBS"));

    ASSERT_EQ(chmod((root_ + "/Node/EXITINFO.BBS").c_str(), 0640), 0);
    EXPECT_TRUE(plat::WriteFileAtomic("C:\\NODE\\EXITINFO.BBS", {'x', 'y', 'z'}).Ok());
    EXPECT_EQ(Slurp("Node/EXITINFO.BBS"), "xyz");
    struct stat st;
    ASSERT_EQ(stat((root_ + "/Node/EXITINFO.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(symlink("EXITINFO.BBS", (root_ + "/Node/LINKED.BBS").c_str()), 0);
    EXPECT_TRUE(plat::WriteFileAtomic("C:\\NODE\\LINKED.BBS", {'l'}).Ok());
    EXPECT_EQ(Slurp("Node/EXITINFO.BBS"), "xyz");  // the link is replaced, not written through
    EXPECT_EQ(Slurp("Node/LINKED.BBS"), "l");
    ASSERT_EQ(lstat((root_ + "/Node/LINKED.BBS").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(unlink((root_ + "/Node/LINKED.BBS").c_str()), 0);
    EXPECT_TRUE(plat::WriteFileAtomic("C:\\NODE\\NEW.POS", {'1'}).Ok());
    EXPECT_EQ(Slurp("Node/NEW.POS"), "1");
    EXPECT_FALSE(plat::WriteFileAtomic("C:\\NOWHERE\\NEW.POS", {'1'}).Ok());
    // No temporary file is left behind.
    EXPECT_EQ(plat::ListFiles("C:\\NODE\\", "*").size(), 2u);
    EXPECT_EQ(system(("test -z \"$(ls -A '" + root_ + "/Node' | grep '^\\.')\"").c_str()), 0);
}

// A whole-file write that fails half-way (the disk full, here a file size limit) reports
// the failure and leaves the old file as it was, with no half-written copy beside it.
TEST_F(Files, AWholeFileWriteThatFailsLeavesTheOldFileAndNoCopy) {
    MakeDir("Node");
    MakeFile("Node/EXITINFO.BBS", "old");
    const std::vector<std::uint8_t> big(4096, 'n');
    using Write = plat::Status (*)(std::string_view, const std::vector<std::uint8_t>&);
    for (Write write : {Write(plat::WriteExistingFile), Write(plat::WriteFileAtomic)}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::_Exit(write("C:\\NODE\\EXITINFO.BBS", big).Ok() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reported as written";
        EXPECT_EQ(Slurp("Node/EXITINFO.BBS"), "old");
        EXPECT_EQ(system(("test \"$(ls -A '" + root_ + "/Node')\" = EXITINFO.BBS").c_str()), 0);
    }
}

// Every way the file layer writes a file, with each kind of stranger planted under the
// name: a link to a file, a link to nowhere, a second name (hard link) of a file. The
// stranger's file is never written or created; a replacing write leaves a regular file of
// its own under the name, an append that may create refuses a link and leaves it as it was.
// A plain append (a log the program never creates) follows a link to a file, the sysop's
// way of sharing one log, but never creates the target of a link to nowhere.
TEST_F(Files, NoWriteGoesThroughWhatIsPlantedUnderTheName) {
    MakeDir("Node");
    const std::string victim = root_ + "/victim";
    const std::string name = root_ + "/Node/OUT.DAT";
    const std::string dos = "C:\\NODE\\OUT.DAT";
    auto openAndWrite = [&](plat::OpenMode mode) {
        auto h = plat::FileOpen(dos, mode);
        if (!h.Ok()) return false;
        h->Write("new", 3);
        return h->Close().Ok();
    };
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    const struct {
        const char* what;
        std::function<bool()> write;
        bool replaces;  // false: appends in place
        bool followsLink;
    } ops[] = {
        {"Create", [&] { return openAndWrite(plat::OpenMode::Create); }, true, false},
        {"WriteFileAtomic", [&] { return plat::WriteFileAtomic(dos, bytes).Ok(); }, true, false},
        {"WriteExistingFile", [&] { return plat::WriteExistingFile(dos, bytes).Ok(); }, true,
         false},
        {"Append", [&] { return openAndWrite(plat::OpenMode::Append); }, false, true},
        {"AppendCreate", [&] { return openAndWrite(plat::OpenMode::AppendCreate); }, false, false},
    };
    enum class Plant { Link, DanglingLink, HardLink };
    for (const auto& op : ops) {
        for (Plant plant : {Plant::Link, Plant::DanglingLink, Plant::HardLink}) {
            SCOPED_TRACE(std::string(op.what) + " over plant " +
                         std::to_string(static_cast<int>(plant)));
            unlink(name.c_str());
            unlink(victim.c_str());
            if (plant != Plant::DanglingLink) MakeFile("victim", "stranger's");
            if (plant == Plant::HardLink) {
                if (!op.replaces) continue;  // an append in place writes where the name is
                ASSERT_EQ(link(victim.c_str(), name.c_str()), 0);
            } else {
                ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
            }
            const bool wrote = op.write();
            struct stat st;
            ASSERT_EQ(lstat(name.c_str(), &st), 0);
            const bool followed = op.followsLink && plant == Plant::Link;
            if (plant == Plant::DanglingLink) {
                EXPECT_NE(access(victim.c_str(), F_OK), 0) << "the link's target was created";
            } else {
                EXPECT_EQ(Slurp("victim"), followed ? "stranger'snew" : "stranger's");
            }
            if (op.replaces) {
                EXPECT_TRUE(wrote);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_nlink, 1u);
                EXPECT_EQ(Slurp("Node/OUT.DAT"), "new");
            } else {
                EXPECT_EQ(wrote, followed);
                EXPECT_TRUE(S_ISLNK(st.st_mode));
                EXPECT_TRUE(plat::FileIsLink(dos));
            }
        }
    }
    // No temporary file is left behind by any of them.
    EXPECT_EQ(system(("test -z \"$(ls -A '" + root_ + "/Node' | grep '^\\.')\"").c_str()), 0);
}

// The door run by uid 1000 (the test itself runs as root): a link of its own user's or of
// root's is followed, a stranger's is neither read, nor taken as there, nor deleted, and
// the refusal names the link and its owner. The rule holds for every link at the end of
// a chain, and for a link on the way in a folder that others may write.
TEST_F(Files, OnlyTheDoorsUsersAndRootsLinksAreFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give links away";
    vantor_test::FakePlatform fake;
    plat::TrustLinksOfUserForTests(1000);
    MakeDir("Node");
    MakeDir("Real");
    MakeFile("Real/FILE", "secret");
    MakeDir("Open");
    chmod((root_ + "/Open").c_str(), 0777);
    const std::string r = root_;
    auto plant = [](const std::string& target, const std::string& name, uid_t owner) {
        unlink(name.c_str());
        ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
        ASSERT_EQ(lchown(name.c_str(), owner, owner), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string dos;
        bool followed;
        std::string refusedLink;  // the link the problem names
        bool folder = false;      // the link is on the way to the file
    };
    const Case cases[] = {
        {"own link", [&] { plant(r + "/Real/FILE", r + "/Node/A", 1000); }, "C:\\NODE\\A", true,
         ""},
        {"root's link", [&] { plant(r + "/Real/FILE", r + "/Node/A", 0); }, "C:\\NODE\\A", true,
         ""},
        {"stranger's link", [&] { plant(r + "/Real/FILE", r + "/Node/A", 65534); }, "C:\\NODE\\A",
         false, r + "/Node/A"},
        {"own link to a stranger's",
         [&] {
             plant(r + "/Real/FILE", r + "/Node/B", 65534);
             plant("B", r + "/Node/A", 1000);
         },
         "C:\\NODE\\A", false, r + "/Node/B"},
        {"stranger's folder link in an open folder",
         [&] { plant(r + "/Real", r + "/Open/DIR", 65534); }, "C:\\OPEN\\DIR\\FILE", false,
         r + "/Open/DIR", true},
        {"own link through a stranger's folder link",
         [&] {
             plant(r + "/Real", r + "/Open/DIR", 65534);
             plant(r + "/Open/DIR/FILE", r + "/Node/A", 1000);
         },
         "C:\\NODE\\A", false, r + "/Open/DIR"},
        {"own folder link in an open folder", [&] { plant(r + "/Real", r + "/Open/DIR", 1000); },
         "C:\\OPEN\\DIR\\FILE", true, ""},
        // Only the folder's owner could have made it: the board's own layout.
        {"stranger's folder link in a closed folder",
         [&] { plant(r + "/Real", r + "/Node/DIR", 65534); }, "C:\\NODE\\DIR\\FILE", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto bytes = plat::ReadWholeFile(c.dos);
        EXPECT_EQ(bytes.Ok(), c.followed);
        if (bytes.Ok()) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "secret");
        }
        const auto opened = plat::FileOpen(c.dos, plat::OpenMode::ReadWrite);
        EXPECT_EQ(opened.Ok(), c.followed);
        EXPECT_EQ(plat::FileExists(c.dos), c.followed);
        if (!c.followed) {
            const std::string refusal = c.refusedLink +
                                        " is a symbolic link of nobody (uid 65534), "
                                        "neither this program's user nor root: it "
                                        "is not followed";
            EXPECT_EQ(bytes.Problem().Text(), refusal);
            EXPECT_EQ(opened.Problem().Text(), refusal);
            // The door's own link at the name would go, as the link itself, not its target.
            if (c.refusedLink == plat::ResolvePath(c.dos) || c.folder) {
                EXPECT_FALSE(plat::FileDelete(c.dos).Ok());
            }
            if (c.folder) {
                EXPECT_FALSE(plat::WriteFileAtomic(c.dos + "X", {'x'}).Ok()) << "nor beside";
            }
        }
        EXPECT_EQ(Slurp("Real/FILE"), "secret");
        struct stat st;
        EXPECT_EQ(lstat(plat::ResolvePath(c.dos).c_str(), &st), 0) << "still there";
    }
    // The door's own link goes when it is deleted, the file it names stays.
    plant(r + "/Real/FILE", r + "/Node/A", 1000);
    EXPECT_TRUE(plat::FileDelete("C:\\NODE\\A").Ok());
    EXPECT_EQ(Slurp("Real/FILE"), "secret");
    plat::TrustLinksOfUserForTests(~0u);
}

// A FIFO (or a device) under a name holds up no open, whatever it is opened for; it counts
// as no file, is not deleted, and is told on the console once, at the next wait.
TEST_F(Files, AFifoUnderANameIsNoFileAndHoldsNothingUp) {
    vantor_test::FakePlatform fake;
    plat::TrustLinksOfUserForTests(~0u);
    MakeDir("Node");
    const std::string fifo = root_ + "/Node/NODE1.RA";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    alarm(20);  // an open that waited would hang here: the alarm ends the test instead
    for (plat::OpenMode mode : {plat::OpenMode::Read, plat::OpenMode::ReadWrite,
                                plat::OpenMode::Append, plat::OpenMode::AppendCreate}) {
        const auto opened = plat::FileOpen("C:\\NODE\\NODE1.RA", mode);
        ASSERT_FALSE(opened.Ok());
        const std::string line = plat::ProblemLine(opened.Problem());
        EXPECT_NE(line.find(fifo + " (opened "), std::string::npos);
        EXPECT_NE(line.find(" is a FIFO, not a file"), std::string::npos)
            << static_cast<int>(mode) << ": " << line;
    }
    alarm(0);
    EXPECT_FALSE(plat::FileExists("C:\\NODE\\NODE1.RA"));
    EXPECT_FALSE(plat::FileDelete("C:\\NODE\\NODE1.RA").Ok());
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // ProblemLine told the refusal; the wait tells none again, and a name refused
    // again is not told twice.
    plat::Delay(1);
    EXPECT_TRUE(fake.ConsoleLines().empty());
    std::vector<std::uint8_t> bytes;
    const std::string other = root_ + "/Node/EXITINFO.BBS";
    ASSERT_EQ(mkfifo(other.c_str(), 0666), 0);
    EXPECT_FALSE(plat::ReadWholeFile("C:\\NODE\\EXITINFO.BBS").Ok());
    EXPECT_FALSE(plat::FileExists("C:\\NODE\\EXITINFO.BBS"));
    plat::IdleWait(0);
    plat::IdleWait(0);
    ASSERT_EQ(fake.ConsoleLines().size(), 1u);
    EXPECT_EQ(fake.ConsoleLines()[0], other +
                                          " (opened for reading) is a FIFO, not a file: it is "
                                          "not opened");
}

TEST_F(Files, CreateKeepsTheModeOfTheFileItReplaces) {
    MakeDir("Node");
    MakeFile("Node/USERDOES.1", "old");
    ASSERT_EQ(chmod((root_ + "/Node/USERDOES.1").c_str(), 0604), 0);
    const mode_t mask = umask(027);
    for (const char* n : {"USERDOES.1", "NEW.POS"}) {
        auto h = plat::FileOpen(std::string("C:\\NODE\\") + n, plat::OpenMode::Create);
        ASSERT_TRUE(h.Ok());
        h->Write("x", 1);
        ASSERT_TRUE(h->Close().Ok());
    }
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((root_ + "/Node/USERDOES.1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    ASSERT_EQ(stat((root_ + "/Node/NEW.POS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // a new file as the umask has it
    EXPECT_EQ(Slurp("Node/USERDOES.1"), "x");
    // Until it is closed the old file stays whole under its name.
    {
        auto h = plat::FileOpen("C:\\NODE\\USERDOES.1", plat::OpenMode::Create);
        ASSERT_TRUE(h.Ok());
        h->Write("half", 4);
        EXPECT_EQ(Slurp("Node/USERDOES.1"), "x");
        ASSERT_TRUE(h->Close().Ok());
        EXPECT_EQ(Slurp("Node/USERDOES.1"), "half");
    }
    EXPECT_FALSE(plat::FileOpen("C:\\NODE", plat::OpenMode::Create).Ok());  // never a directory
}

// A file written anew that goes without Close or Commit (an early return, an end of the
// session unwinding through it) is discarded: the name keeps what it had, a new name is
// not made, and no fresh file is left beside them, wherever the handle was moved to.
TEST_F(Files, AFileWrittenAnewThatGoesUnclosedIsDiscarded) {
    MakeDir("Node");
    MakeFile("Node/OLD.POS", "old");
    auto writeHalf = [](const char* dos) {
        auto h = plat::FileOpen(dos, plat::OpenMode::Create);
        EXPECT_TRUE(h.Ok());
        if (h.Ok()) h->Write("half", 4);
        return h;
    };
    const struct {
        const char* what;
        std::function<void(const char*)> drop;
    } ways[] = {
        {"out of scope", [&](const char* dos) { (void)writeHalf(dos); }},
        {"moved twice",
         [&](const char* dos) {
             auto h = writeHalf(dos);
             plat::File moved = std::move(*h);
             plat::File other;
             other = std::move(moved);
             EXPECT_TRUE(other.IsOpen());
             EXPECT_FALSE(moved.IsOpen());
         }},
        {"assigned over",
         [&](const char* dos) {
             auto h = writeHalf(dos);
             *h = plat::File();
             EXPECT_FALSE(h->IsOpen());
         }},
        {"unwound",
         [&](const char* dos) {
             try {
                 auto h = writeHalf(dos);
                 throw std::runtime_error("the session ends");
             } catch (const std::runtime_error&) {
             }
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.drop("C:\\NODE\\OLD.POS");
        way.drop("C:\\NODE\\NEW.POS");
        EXPECT_EQ(Slurp("Node/OLD.POS"), "old");
        EXPECT_FALSE(plat::FileExists("C:\\NODE\\NEW.POS"));
        EXPECT_EQ(system(("test \"$(ls -A '" + root_ + "/Node')\" = OLD.POS").c_str()), 0);
    }
}

TEST_F(Files, ListFilesMatchesDosWildcardsIgnoringCase) {
    MakeDir("Node");
    MakeDir("Node/SUB.POS");  // a directory is never listed
    for (const char* n : {"MAIN.POS", "extra.pos", "MAIN.LUM", "A.PO", "B"})
        MakeFile(std::string("Node/") + n, "");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.POS", {"MAIN.POS", "extra.pos"}},
        {"main.*", {"MAIN.LUM", "MAIN.POS"}},
        {"?.PO", {"A.PO"}},
        {"*.*", {"A.PO", "B", "MAIN.LUM", "MAIN.POS", "extra.pos"}},
        {"*.TXT", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ListFiles("c:\\node", c.pattern), c.names) << c.pattern;
    EXPECT_TRUE(plat::ListFiles("C:\\NONE\\", "*").empty());
}

// Log lines from several nodes at once never interleave: each is one append.
TEST_F(Files, AppendsFromSeveralProcessesStayWholeLines) {
    constexpr int kProcs = 4, kLines = 300;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string line = "> node " + std::to_string(p) + " " +
                               std::string(200, static_cast<char>('a' + p)) + "\r\n";
            for (int i = 0; i < kLines; ++i) {
                auto h = plat::FileOpen("C:\\RA.LOG", plat::OpenMode::AppendCreate);
                if (!h.Ok()) _exit(1);
                h->Write(line.data(), line.size());
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(k, &st, 0), k);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    std::istringstream in(Slurp("RA.LOG"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 210u);  // getline leaves the CR
        char c = line[9];
        EXPECT_EQ(line.substr(9, 200), std::string(200, c)) << "line " << count;
    }
    EXPECT_EQ(count, kProcs * kLines);
}

// A file that may grow no further (the disk full, here a file size limit that the error
// line itself stays under) stands for any write the system refuses on a file that opened.
TEST(FilesDeathTest, FailedWriteAfterOpenIsRuntimeError101) {
    char tmpl[] = "/tmp/vantor-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/REC";
    std::ofstream(file) << std::string(4096, 'r');
    EXPECT_EXIT(
        {
            vantor_test::FakePlatform fake;
            auto h = plat::FileOpen(file, plat::OpenMode::Append);
            if (!h.Ok()) std::_Exit(1);
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            h->Write("x", 1);
            std::_Exit(0);
        },
        testing::ExitedWithCode(101), "Runtime error 101");
    std::filesystem::remove_all(tmpl);
}

// A created file that cannot take its name when closed, and one still open when the
// program stops: both are errors of their own and leave no fresh file behind.
TEST(FilesDeathTest, CreatedFileThatCannotBeRenamedIsRuntimeError101) {
    char tmpl[] = "/tmp/vantor-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    EXPECT_EXIT(
        {
            vantor_test::FakePlatform fake;
            auto h = plat::FileOpen(dir + "/OUT", plat::OpenMode::Create);
            if (!h.Ok() || mkdir((dir + "/OUT").c_str(), 0755) != 0) std::_Exit(1);
            h->Commit();  // a directory now stands under the name
            std::_Exit(0);
        },
        testing::ExitedWithCode(101), "Runtime error 101: .*/OUT");
    EXPECT_EXIT(
        {
            vantor_test::FakePlatform fake;
            auto h = plat::FileOpen(dir + "/HALF", plat::OpenMode::Create);
            if (!h.Ok()) std::_Exit(1);
            plat::RuntimeError(101, "stopped");
        },
        testing::ExitedWithCode(101), "stopped");
    EXPECT_EQ(system(("test \"$(ls -A '" + dir + "')\" = OUT").c_str()), 0);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(FilesDeathTest, FailedReadAfterOpenIsRuntimeError100) {
    // Page 0 of the process is never mapped, so reading it through /proc fails with EIO.
    EXPECT_EXIT(
        {
            vantor_test::FakePlatform fake;
            auto h = plat::FileOpen("/proc/self/mem", plat::OpenMode::Read);
            if (!h.Ok()) std::_Exit(1);
            char b[4];
            (void)h->Read(b, sizeof b);
            std::_Exit(0);
        },
        testing::ExitedWithCode(100), "Runtime error 100");
}

TEST(FilesDeathTest, HeapExhaustionIsRuntimeError203) {
    EXPECT_EXIT(
        {
            vantor_test::FakePlatform fake;
            std::vector<std::string> problems = plat::Init(0, nullptr);
            std::new_handler h = std::get_new_handler();
            if (!h) std::_Exit(1);
            h();
            std::_Exit(0);
        },
        testing::ExitedWithCode(203), "Runtime error 203");
}

}  // namespace

namespace {

// Puts a directory's modification time an hour back, as on a board whose directories have
// not changed since it was set up; returns that time.
timespec AgeDirectory(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    timespec old = st.st_mtim;
    old.tv_sec -= 3600;
    const timespec times[2] = {old, old};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return old;
}

}  // namespace

// The resolver keeps what it listed; a file that another process creates is still found
// at the first look after the program has waited.
TEST_F(Files, AFileAnotherProcessCreatesIsFoundAfterAWait) {
    struct Case {
        const char* what;
        bool aged;       // the directory's last change long before the listing
        bool sameStamp;  // the change leaves the modification time as it was
        void (*wait)();
    } cases[] = {
        {"a fresh directory, after an idle wait", false, false, [] { plat::IdleWait(0); }},
        {"an old directory, after an idle wait", true, false, [] { plat::IdleWait(0); }},
        {"an old directory whose time stayed, after a wait", true, true, [] { plat::IdleWait(0); }},
        {"an old directory, after a delay", true, false, [] { plat::Delay(0); }},
        {"an old directory, after a child program", true, false,
         [] { (void)plat::RunCommand("true"); }},
    };
    int n = 0;
    // With a watch on the directory, and with none (no watch left, a network file system).
    for (const auto& [watchError, fileSystem] : {std::pair{0, 0L}, {ENOSPC, 0L}, {0, 0x6969L}})
        for (const Case& c : cases) {
            vantor_test::FakePlatform fake;
            fake.folderWatchError = watchError;
            fake.folderFileSystem = fileSystem;
            const std::string dir = "Sema" + std::to_string(++n);
            MakeDir(dir);
            const std::string host = root_ + "/" + dir;
            timespec old{};
            if (c.aged) old = AgeDirectory(host);
            const std::string dos = "C:\\" + dir + "\\NODE1.RA";
            EXPECT_FALSE(plat::FileExists(dos)) << c.what;
            plat::IdleWait(0);  // the listing has outlived one wait already
            EXPECT_FALSE(plat::FileExists(dos)) << c.what;
            MakeFile(dir + "/node1.ra", "message");  // as another node writes it
            if (c.sameStamp) {
                const timespec times[2] = {old, old};
                ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
            }
            c.wait();
            EXPECT_TRUE(plat::FileExists(dos)) << c.what;
            EXPECT_EQ(plat::ResolvePath(dos), host + "/node1.ra") << c.what;
        }
}

// What the program changes itself it sees at once, also through another path to the same
// directory.
TEST_F(Files, TheProgramsOwnChangesAreSeenWithoutAWait) {
    vantor_test::FakePlatform fake;
    MakeDir("Node");
    ASSERT_EQ(symlink((root_ + "/Node").c_str(), (root_ + "/link").c_str()), 0);
    AgeDirectory(root_ + "/Node");
    const std::string node = root_ + "/Node/";
    EXPECT_EQ(plat::ResolvePath("C:\\NODE\\A.POS"), node + "A.POS");
    EXPECT_EQ(plat::ResolvePath("C:\\LINK\\B.POS"), root_ + "/link/B.POS");

    ASSERT_TRUE(plat::WriteFileAtomic("C:\\Node\\a.pos", {'1'}).Ok());
    EXPECT_EQ(plat::ResolvePath("C:\\NODE\\A.POS"), node + "a.pos");
    auto made = plat::FileOpen("C:\\Node\\b.Pos", plat::OpenMode::Create);
    ASSERT_TRUE(made.Ok());
    ASSERT_TRUE(made->Close().Ok());
    EXPECT_EQ(plat::ResolvePath("C:\\LINK\\B.POS"), root_ + "/link/b.Pos")
        << "made through one path, looked up through another";
    ASSERT_TRUE(plat::FileRename("C:\\NODE\\A.POS", "C:\\Node\\c.pos").Ok());
    EXPECT_EQ(plat::ResolvePath("C:\\NODE\\C.POS"), node + "c.pos");
    EXPECT_EQ(plat::ResolvePath("C:\\NODE\\A.POS"), node + "A.POS");
    ASSERT_TRUE(plat::FileDelete("C:\\NODE\\B.POS").Ok());
    ASSERT_TRUE(plat::WriteFileAtomic("C:\\Node\\B.POS", {'2'}).Ok());
    EXPECT_EQ(plat::ResolvePath("C:\\NODE\\b.pos"), node + "B.POS");

    const plat::Status deep = plat::MakeDirectories("C:\\Node\\Deep\\Er");
    ASSERT_TRUE(deep.Ok()) << deep.Text();
    ASSERT_TRUE(plat::WriteFileAtomic("C:\\NODE\\DEEP\\ER\\x.txt", {'3'}).Ok());
    EXPECT_EQ(Slurp("Node/Deep/Er/x.txt"), "3");
}
