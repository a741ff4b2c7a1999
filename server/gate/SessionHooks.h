#pragma once

#include <cstdint>
#include <functional>

#include "common.pb.h"
#include "gate/COnlineRoles.h"
#include "net/CConnection.h"
#include "store/RoleRecord.h"

namespace tolvsrv {

// What the modules beside the sessions (friends, mail) hear of a role's visits. Any of them may
// be empty.
struct SessionHooks {
    // Before the login answer goes: adds to the role data it carries.
    std::function<void(OnlineRole& me, Common::RoleData* out)> fillLogin;
    // After the login or role-creation answer went on `conn`.
    std::function<void(const ConnectionPtr& conn, OnlineRole& me)> entered;
    // A role was just made (before its answer goes).
    std::function<void(const RoleRecord& role)> created;
    // The role logged out, or its dropped link was not back within the grace.
    std::function<void(uint32_t roleid)> left;
};

}  // namespace tolvsrv
