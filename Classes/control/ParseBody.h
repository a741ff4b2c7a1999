#pragma once

#include "engine/Log.h"
#include "net/cmsg.h"

// Parses a handler's body and logs the type name, or "<type> parse fail".
template <class T>
bool parseBody(const cmsg& msg, T& out) {
    if (!out.ParseFromString(msg.data)) {
        engine::log("%s parse fail", out.GetTypeName().c_str());
        return false;
    }
    engine::log("%s", out.GetTypeName().c_str());
    return true;
}
