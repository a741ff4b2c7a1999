// The room feature: creating, joining and leaving rooms, seats and teams, matching and invitations.
#include "control/CGameControl.h"

void CGameControl::addRoomHandlers(HandlerTable&) {
    // No room handler yet: the room feature adds its rows here.
}
