// Storage of the session state.
#include "engine/state/session.h"

namespace vantor {

std::string ProgramTitle;
std::string ProgramBanner;
std::string UsageText;
bool CursorKeysReserved = false;

std::string EngineAuthor;
std::string EngineMaker;
std::string EngineYear;

std::string ProgramDir;
std::string NodeDir;
std::string SystemDir;

bool Online = false;
bool TimerFrozen = false;
std::uint8_t WatchFlags = 0;
std::uint8_t ScreenLayout = 1;
std::uint16_t IdleSeconds = 0;
std::uint16_t LastMinute = 0;
std::uint16_t LastSecond = 0;
std::string NodeNumber;
std::string ChatLogName;

bool LocalView = false;

bool RemoteActive = false;
std::uint16_t FossilPort = 0;

void NoteMinutesLeft(std::uint32_t minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) WatchFlags |= kWarningDue;
}

}  // namespace vantor
