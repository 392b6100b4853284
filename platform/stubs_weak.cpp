// Stand-ins for the console and line modules while they are being written; the real
// definitions override these weak ones. This file goes away once both modules exist.
#include "platform/internal.h"

#define VANTOR_WEAK __attribute__((weak))

namespace plat::console {
VANTOR_WEAK void Open(const std::string&, std::vector<std::string>&) {}
VANTOR_WEAK bool Present() {
    return false;
}
VANTOR_WEAK int InputFd() {
    return -1;
}
VANTOR_WEAK int OutputFd() {
    return -1;
}
VANTOR_WEAK void RestoreMode() {}
VANTOR_WEAK void ResumeAfterChild() {}
VANTOR_WEAK void Render(bool) {}
VANTOR_WEAK void SetCursorShape(int, int) {}
VANTOR_WEAK void Line(std::string_view) {}
VANTOR_WEAK bool KeyWaiting() {
    return false;
}
VANTOR_WEAK std::uint8_t ReadKey() {
    return 0;
}
VANTOR_WEAK bool PushKey(std::uint8_t) {
    return false;
}
VANTOR_WEAK void Bell() {}
}  // namespace plat::console

namespace plat::line {
VANTOR_WEAK bool Open(std::uint16_t, std::vector<std::string>*) {
    return false;
}
VANTOR_WEAK void Release(std::uint16_t) {}
VANTOR_WEAK bool Carrier(std::uint16_t) {
    return false;
}
VANTOR_WEAK void Transmit(std::uint16_t, std::uint8_t) {}
VANTOR_WEAK std::uint16_t Peek(std::uint16_t) {
    return 0xFFFF;
}
VANTOR_WEAK std::uint8_t Receive(std::uint16_t) {
    return 0;
}
VANTOR_WEAK void SetDtr(std::uint16_t, bool) {}
VANTOR_WEAK void Flush() {}
VANTOR_WEAK int PollFd() {
    return -1;
}
VANTOR_WEAK std::string TtyPath() {
    return {};
}
VANTOR_WEAK std::vector<int> InheritedFds() {
    return {};
}
VANTOR_WEAK void MarkHangup() {}
}  // namespace plat::line
