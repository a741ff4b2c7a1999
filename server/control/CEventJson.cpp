#include "control/CEventJson.h"

#include <cjson/cJSON.h>

#include "terminal.pb.h"

namespace tolvsrv {

std::string CEventJson::toWire(const cJSON* event) {
    Terminal::GameEvent e;
    for (const cJSON* f = event ? event->child : nullptr; f; f = f->next) {
        std::string k = f->string ? f->string : "";
        int v = cJSON_IsNumber(f) ? f->valueint : 0;
        auto ints = [&](auto add) {
            for (const cJSON* i = cJSON_IsArray(f) ? f->child : nullptr; i; i = i->next) {
                if (cJSON_IsNumber(i)) add(i->valueint);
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
    return e.SerializeAsString();
}

}  // namespace tolvsrv
