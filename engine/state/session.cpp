// Storage of the session state.
#include "engine/state/session.h"

namespace vantor {

void NoteMinutesLeft(std::uint32_t minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) Engine().Session.WatchFlags |= kWarningDue;
}

}  // namespace vantor
