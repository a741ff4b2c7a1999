/*
 * Builds the wire form of a game event out of JSON. Each field of the object is matched by name to
 * one protobuf setter, numbers go in as they are and arrays are added element by element, and the
 * filled message is then serialized.
 */
#include "control/CEventJson.h"

#include "json/Json.h"
#include "terminal.pb.h"

namespace tolvsrv {

// Names without a branch are ignored. A scalar name given twice keeps its last value, while a
// repeated list name goes on appending.
std::string CEventJson::toWire(const cJSON* event) {
    Terminal::GameEvent e;
    for (const cJSON* f : json::items(cJSON_IsObject(event) ? event : nullptr)) {
        std::string k = f->string ? f->string : "";
        // Whole 32-bit numbers only; anything else reads as 0 (or is left out of a list).
        int v = json::asI32(f).value_or(0);
        // Walks the current field as an array and hands over the elements that read as integers:
        // [1,"x",3] adds 1 and 3. A field that is no array is passed on as nullptr.
        auto ints = [&](auto add) {
            for (const cJSON* i : json::items(cJSON_IsArray(f) ? f : nullptr)) {
                if (auto x = json::asI32(i)) add(*x);
            }
        };
        if (k == "event")
            e.set_event(v);
        else if (k == "sub_event")
            e.set_sub_event(v);
        else if (k == "param")
            e.set_param(v);
        else if (k == "params")
            ints([&](int x) { e.add_params(x); });
        else if (k == "seat")
            e.set_seat(v);
        else if (k == "to_seat")
            e.set_to_seat(v);
        else if (k == "add_gem")
            e.set_add_gem(v);
        else if (k == "cur_gem")
            e.set_cur_gem(v);
        else if (k == "add_cash")
            e.set_add_cash(v);
        else if (k == "cur_cash")
            e.set_cur_cash(v);
        else if (k == "road_pos")
            e.set_road_pos(v);
        else if (k == "house_pos")
            e.set_house_pos(v);
        else if (k == "house_type")
            e.set_house_type(v);
        else if (k == "house_lev")
            e.set_house_lev(v);
        else if (k == "house_price")
            e.set_house_price(v);
        else if (k == "add_cards")
            ints([&](int x) { e.add_add_cards(x); });
        else if (k == "del_cards")
            ints([&](int x) { e.add_del_cards(x); });
        else if (k == "efid")
            e.set_efid(v);
        else if (k == "rounds")
            e.set_rounds(v);
        else if (k == "secs")
            e.set_secs(v);
    }
    // The result is binary and may hold zero bytes, so it must be handled by its size.
    return e.SerializeAsString();
}

}  // namespace tolvsrv
