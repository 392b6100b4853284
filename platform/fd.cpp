// Closing of an owned descriptor, and pipes whose ends are owned.
#include "platform/fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace plat {

void Fd::Reset(int fd) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

bool MakePipe(Pipe& pipe, int flags) {
    int ends[2];
    if (pipe2(ends, flags) != 0) {
        pipe.read.Reset();
        pipe.write.Reset();
        return false;
    }
    pipe.read.Reset(ends[0]);
    pipe.write.Reset(ends[1]);
    return true;
}

}  // namespace plat
