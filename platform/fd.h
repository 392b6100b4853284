// An open descriptor with one owner: it is closed when its owner goes, so no path of the
// platform layer closes by hand or leaks one on an early return. Only platform/ uses it.
#pragma once

#include <utility>

namespace plat {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~Fd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    explicit operator bool() const { return Valid(); }

    // Gives the descriptor up without closing it (to a child's table, or to a new owner).
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes what is held, if anything, and takes fd in its place.
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// The two ends of a pipe, each with its own owner.
struct Pipe {
    Fd read;
    Fd write;
};

// A new pipe with pipe2's `flags` (O_CLOEXEC, O_NONBLOCK); both ends closed when it fails.
bool MakePipe(Pipe& pipe, int flags);

}  // namespace plat
