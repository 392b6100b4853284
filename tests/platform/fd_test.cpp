// The owned descriptor: closed exactly once, by whoever holds it last, and never when given
// up; a pipe's two ends each with their owner.
#include "platform/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

TEST(Fd, ClosesOnceWhereverOwnershipEnds) {
    plat::Pipe p;
    ASSERT_TRUE(plat::MakePipe(p, O_CLOEXEC));
    const int r = p.read.Get();
    const int w = p.write.Get();
    EXPECT_NE(fcntl(r, F_GETFD) & FD_CLOEXEC, 0) << "the flags reach both ends";
    EXPECT_NE(fcntl(w, F_GETFD) & FD_CLOEXEC, 0);
    {
        // A move hands the descriptor on: the old owner closes nothing.
        plat::Fd moved = std::move(p.read);
        EXPECT_FALSE(p.read.Valid());
        EXPECT_EQ(moved.Get(), r);
        std::vector<plat::Fd> held;
        held.push_back(std::move(moved));
        EXPECT_TRUE(IsOpen(r));
    }
    EXPECT_FALSE(IsOpen(r)) << "the last owner closed it";
    // Taking the same descriptor again keeps it; taking another closes the first.
    p.write.Reset(w);
    EXPECT_TRUE(IsOpen(w));
    plat::Fd other(dup(w));
    const int copy = other.Get();
    p.write = std::move(other);
    EXPECT_FALSE(other.Valid()) << "the source of a move holds nothing, so it closes nothing";
    EXPECT_FALSE(IsOpen(w)) << "an assignment closes what was held";
    EXPECT_TRUE(IsOpen(copy));
    // Given up: still open afterwards, the taker's to close.
    const int released = p.write.Release();
    EXPECT_EQ(released, copy);
    EXPECT_FALSE(p.write.Valid());
    EXPECT_TRUE(IsOpen(released));
    close(released);
}

}  // namespace
