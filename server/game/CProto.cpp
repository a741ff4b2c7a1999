/*
 * Copies the store's role records and the rules' board, event and restore data field by field into
 * protobuf messages for the client. The functions share no state: each reads a const source and
 * fills a message that the caller owns. Repeated fields are appended to, so a message that is
 * filled twice would carry its lists twice. fullRole builds on publicRole, and restore embeds the
 * map through gameMap. initSeat and restore also decide what a viewer may see of another seat.
 */
#include "game/CProto.h"

namespace tolvsrv {

namespace {
void pair(const rules::Pair& p, Common::PbufPair* out) {
    out->set_first(p.first);
    out->set_second(p.second);
}
}  // namespace

// Coins, tickets, escapes, bag, heroes and sign-in data are left out on purpose of the split with
// fullRole; a field added here is also shown to other players. The day's wealth goes out with the
// date stored beside it, so an old gain still carries its old date.
void CProto::publicRole(const RoleRecord& r, Common::RoleData* out) {
    out->set_roleid(r.roleid);
    out->set_nickname(r.nickname);
    out->set_sex(r.sex);
    out->set_avatar(r.avatar);
    out->set_level(r.level);
    out->set_exp(r.exp);
    out->set_lev_exp(r.levExp);
    out->set_win(r.win);
    out->set_lose(r.lose);
    out->set_wealth(r.wealth);
    out->set_rank(r.rank);
    out->set_on_hero(r.onHero);
    out->set_on_dice(r.onDice);
    out->set_on_domain(r.onDomain);
    out->mutable_day_wealth()->set_first(r.dayDate);
    out->mutable_day_wealth()->set_second(r.dayWealth);
}

// Runs publicRole first and then overwrites the day's wealth it wrote. Calling publicRole later
// would put the stored date and gain back.
void CProto::fullRole(const RoleRecord& r, const std::string& today, Common::RoleData* out) {
    publicRole(r, out);
    out->set_escape(r.escape);
    out->set_coins(r.coins);
    out->set_tickets(r.tickets);
    out->set_db_exp(0);
    out->mutable_sign_in()->set_first(r.signStamp);
    out->mutable_sign_in()->set_second(r.signTimes);
    // yesterday's gain is not today's
    out->mutable_day_wealth()->set_first(today);
    // A record that holds 300 for an earlier day goes out as today with 0; if its stored date
    // equals `today`, the 300 is sent. The record itself is not changed.
    out->mutable_day_wealth()->set_second(r.dayDate == today ? r.dayWealth : 0);
    for (int h : r.heros)
        out->add_heros(h);
    for (const auto& b : r.bag) {
        Common::PbufPair* p = out->add_bag_items();
        p->set_first(b.first);
        p->set_second(b.second);
    }
}

// Holds progress and account totals but no name, avatar or bag. The day's wealth follows the same
// rule as in fullRole, and the two must stay alike or the client's figure would jump between login
// and a later update.
void CProto::baseData(const RoleRecord& r, const std::string& today,
                      Terminal::UpdateBaseData* out) {
    out->set_level(r.level);
    out->set_exp(r.exp);
    out->set_lev_exp(r.levExp);
    out->set_db_exp(0);
    out->set_win(r.win);
    out->set_lose(r.lose);
    out->set_escape(r.escape);
    out->set_rank(r.rank);
    out->set_coins(r.coins);
    out->set_tickets(r.tickets);
    out->set_wealth(r.wealth);
    out->mutable_day_wealth()->set_first(today);
    out->mutable_day_wealth()->set_second(r.dayDate == today ? r.dayWealth : 0);
}

// Grids are appended in the board's order, so a grid has the same position in the message as in
// roads() or houses(). Streets refer to their grids by the board's own numbers, copied unchanged;
// sorting or skipping grids here could break that link.
void CProto::gameMap(const rules::CBoard& b, Terminal::GameMap* out) {
    out->set_pic(b.pic());
    out->set_width(b.width());
    out->set_height(b.height());
    for (const rules::RoadGrid& g : b.roads()) {
        Terminal::GameMap::RoadGrid* r = out->add_rgrids();
        r->set_id(g.id);
        r->set_x(g.x);
        r->set_y(g.y);
        // -1 is written out: an absent neighbour would read as road position 0
        r->set_north(g.north);
        r->set_south(g.south);
        r->set_east(g.east);
        r->set_west(g.west);
        r->set_house(g.house);
        r->set_street(g.street);
    }
    for (const rules::HouseGrid& h : b.houses()) {
        Terminal::GameMap::HouseGrid* o = out->add_hgrids();
        o->set_id(h.id);
        o->set_x(h.x);
        o->set_y(h.y);
        o->set_dir(h.dir);
        o->set_eprice(h.eprice);
        o->set_street(h.street);
        o->set_valid(h.valid);
    }
    for (const rules::Street& s : b.streets()) {
        Terminal::GameMap::Street* o = out->add_streets();
        for (int i : s.rgrids)
            o->add_rgrid_idxs(i);
        for (int i : s.hgrids)
            o->add_hgrid_idxs(i);
    }
}

// The tests on the single fields ask whether a value is present, not whether it is nonzero: an
// event for seat 0 or with a current cash of 0 still writes that field. An absent value stays
// unset in the message, and an empty list adds nothing.
void CProto::event(const rules::Event& e, Terminal::GameEvent* out) {
    out->set_event(e.event);
    out->set_sub_event(e.subEvent);
    if (e.param) out->set_param(*e.param);
    for (int p : e.params)
        out->add_params(p);
    if (e.seat) out->set_seat(*e.seat);
    if (e.toSeat) out->set_to_seat(*e.toSeat);
    if (e.addGem) out->set_add_gem(*e.addGem);
    if (e.curGem) out->set_cur_gem(*e.curGem);
    if (e.addCash) out->set_add_cash(*e.addCash);
    if (e.curCash) out->set_cur_cash(*e.curCash);
    if (e.roadPos) out->set_road_pos(*e.roadPos);
    if (e.housePos) out->set_house_pos(*e.housePos);
    if (e.houseType) out->set_house_type(*e.houseType);
    if (e.houseLev) out->set_house_lev(*e.houseLev);
    if (e.housePrice) out->set_house_price(*e.housePrice);
    for (int c : e.addCards)
        out->add_add_cards(c);
    if (e.efid) out->set_efid(*e.efid);
    if (e.rounds) out->set_rounds(*e.rounds);
    if (e.secs) out->set_secs(*e.secs);
    for (const rules::PayNode& n : e.nodes) {
        Terminal::GamePayNode* o = out->add_nodes();
        o->set_seat(n.seat);
        o->set_exp(n.exp);
        o->set_coins(n.coins);
        o->set_wealth(n.wealth);
        o->set_win(n.win);
    }
}

// `own` changes the content, so one message cannot serve all players: the caller builds it once
// for each receiver and passes true only for that receiver's seat.
void CProto::initSeat(const rules::InitSeat& s, bool own, Terminal::RoundTurn::INIT_SEAT* out) {
    out->set_seat(s.seat);
    out->set_pos(s.pos);
    out->set_dir(s.dir);
    out->set_cash(s.cash);
    out->set_gems(s.gems);
    out->set_coins(s.coins);
    out->set_tickets(s.tickets);
    // each client sees only its own hand and store
    if (!own) return;
    for (const rules::Pair& p : s.cards)
        pair(p, out->add_cards());
    for (const rules::Pair& p : s.pcards)
        pair(p, out->add_pcards());
}

// Gives one returning seat the whole state of a running game in a single message. `viewer` is a
// seat number, not a role id; if it matches no seat, no hand is sent at all.
void CProto::restore(const rules::Restore& r, const rules::CBoard& b, int viewer,
                     Terminal::RestoreFighting* out) {
    gameMap(b, out->mutable_gamemap());
    out->set_rounds(r.rounds);
    out->set_timev(r.timev);
    out->set_secs(r.secs);
    out->set_turnseat(r.turnseat);
    // None of the four fields names the lot, so a house is known only by its place in the list.
    // Keep the order and send empty entries too.
    for (const rules::RestoreHouse& h : r.houses) {
        Terminal::RestoreFighting::House* o = out->add_houses();
        o->set_type(h.type);
        o->set_lev(h.lev);
        o->set_price(h.price);
        o->set_seat(h.seat);
    }
    for (const rules::RestoreSeat& s : r.seats) {
        Terminal::RestoreFighting::Seat* o = out->add_seats();
        o->set_seat(s.seat);
        o->set_pos(s.pos);
        o->set_dir(s.dir);
        o->set_gems(s.gems);
        o->set_cash(s.cash);
        o->set_coins(s.coins);
        o->set_tickets(s.tickets);
        o->set_npc(s.npc);
        o->set_npc_rounds(s.npcRounds);
        for (const rules::Pair& p : s.leagues)
            pair(p, o->add_leagues());
        for (const rules::Pair& p : s.states)
            pair(p, o->add_states());
        // What is set above this line goes to every viewer, what follows only to the owner. With
        // viewer 2, seats 0, 1 and 3 stop here and seat 2 goes on to its cards and store.
        if (s.seat != viewer) continue;
        for (const rules::Pair& p : s.cards)
            pair(p, o->add_cards());
        for (const rules::Pair& p : s.pcards)
            pair(p, o->add_pcards());
    }
    for (const rules::RestoreNpc& n : r.npcs) {
        Terminal::RestoreFighting::NPC* o = out->add_npcs();
        o->set_id(n.id);
        o->set_pos(n.pos);
        o->set_round(n.round);
    }
    for (int s : r.disStreets)
        out->add_dis_streets(s);
    out->set_refresh_ticket(r.refreshTicket);
    out->set_refresh_coin(r.refreshCoin);
}

}  // namespace tolvsrv
