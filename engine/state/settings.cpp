// Reads the settings bytes from the block the platform keeps in the program's data.
#include "engine/state/settings.h"

#include "platform/platform.h"

namespace vantor {

namespace {

std::uint8_t SettingsByte(int index) {
    return plat::SettingsBlock()[index];
}

}  // namespace

std::uint8_t StartupFiles1() {
    return SettingsByte(kStartupFiles1Byte);
}

std::uint8_t StartupFiles2() {
    return SettingsByte(kStartupFiles2Byte);
}

std::uint8_t ExtCharDelay() {
    return SettingsByte(kExtCharDelayByte);
}

bool AliasInStatusBar() {
    return (StartupFiles2() & kAliasInStatusBarBit) != 0;
}

bool InitCloseFossil() {
    return (StartupFiles2() & kInitCloseFossilBit) != 0;
}

}  // namespace vantor
