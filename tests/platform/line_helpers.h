// What the caller-line tests share: the caller's end of a socket pair and reading what
// arrives on it, and reading what the line has received.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/internal.h"

namespace line_test {

// What arrives on fd until nothing more comes for quietMs.
inline std::string Drain(int fd, int quietMs = 200) {
    std::string got;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, quietMs) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

inline void Send(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads what the line has received, giving the bytes time to arrive.
inline std::string ReceiveAll(std::uint16_t port, std::size_t want) {
    std::string got;
    for (int idle = 0; idle < 200 && got.size() < want;) {
        if (plat::line::Peek(port) == 0xFFFF) {
            usleep(5000);
            ++idle;
            continue;
        }
        got.push_back(static_cast<char>(plat::line::Receive(port)));
    }
    return got;
}

}  // namespace line_test
