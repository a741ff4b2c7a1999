// Error codes carried in answers' `err` fields (and the client's own local ones). Their texts are
// res/err.json's, keyed by the decimal code; client, server and tests name them from here.
#pragma once

#include <cstdint>

namespace err {

constexpr uint16_t kOk = 0;

// Client-local: connection, sign-in and update.
constexpr uint16_t kNoNetwork = 1002;
constexpr uint16_t kSignInCancelled = 1004;
constexpr uint16_t kUpdateDamaged = 1006;

// Login and role names.
constexpr uint16_t kBadLogin = 2001;
constexpr uint16_t kLoginText = 2002;
constexpr uint16_t kNameEmpty = 2003;
constexpr uint16_t kNameTaken = 2004;
constexpr uint16_t kNameShort = 2005;
constexpr uint16_t kNameLong = 2006;
constexpr uint16_t kLoginEmpty = 2007;
constexpr uint16_t kNoAccount = 2008;
constexpr uint16_t kSensitive = 2009;

// Rooms and matching.
constexpr uint16_t kNoRoom = 3001;
constexpr uint16_t kRoomFull = 3002;
constexpr uint16_t kRoomParams = 3003;
constexpr uint16_t kInvitee = 3004;
constexpr uint16_t kNotAllowed = 3005;
constexpr uint16_t kNotReady = 3006;
constexpr uint16_t kBusy = 3007;

// Shop, game and items.
constexpr uint16_t kNotForSale = 4001;
constexpr uint16_t kNoCoins = 4002;
constexpr uint16_t kNoTickets = 4003;
constexpr uint16_t kOwned = 4004;
constexpr uint16_t kInGame = 4005;
constexpr uint16_t kNotYourTurn = 4006;
constexpr uint16_t kCardNotNow = 4007;
constexpr uint16_t kNoGems = 4008;
constexpr uint16_t kRefreshUsed = 4009;
constexpr uint16_t kItemUnusable = 4010;
constexpr uint16_t kCardSold = 4011;
constexpr uint16_t kBadSession = 4012;

// Sign-in and mail.
constexpr uint16_t kSignedToday = 5001;
constexpr uint16_t kNothingToCollect = 5003;
constexpr uint16_t kNoMail = 5004;

// Friends.
constexpr uint16_t kNotFriend = 7001;

// World chat and horn.
constexpr uint16_t kLineLong = 6001;
constexpr uint16_t kDirtyWord = 6002;
constexpr uint16_t kNoHorn = 6003;

}  // namespace err
