#pragma once

#include <string>

struct cJSON;

namespace tolvsrv {

// A game event given by a test as JSON ({"event":10,"sub_event":1,"seat":0,...}), keyed by the
// wire's field names, turned into the serialized GameEvent.
class CEventJson {
  public:
    static std::string toWire(const cJSON* event);
};

}  // namespace tolvsrv
