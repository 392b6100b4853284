// Closing of an owned descriptor.
#include "platform/fd.h"

#include <unistd.h>

namespace plat {

void Fd::Reset(int fd) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

}  // namespace plat
