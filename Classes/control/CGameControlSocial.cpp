// The social feature: friends and their applications, chat and horn, mail, ranks and today's
// richest.
#include "control/CGameControl.h"

void CGameControl::addSocialHandlers(HandlerTable&) {
    // No social handler yet: the social feature adds its rows here.
}
