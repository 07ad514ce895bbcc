/*
 * Runs a Matrix homeserver inside the test process on a loopback port, so a client speaks real
 * HTTP to it while the test reads and changes the same rooms directly. One thread accepts
 * connections and runs their coroutines; the test calls in from outside, so the shared state sits
 * behind mu_, which methods ending in _locked expect to be held. Events, typing, receipts and
 * account data take rising values of one counter, pos_, and sync tokens are those values as text.
 * After such a change notify_locked wakes the long polls, which look again for news.
 */
#include "tests/support/fake_homeserver.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>

#include "core/text/percent_encoding.hpp"

namespace vrk::test {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using Json = nlohmann::json;

namespace {

// Timeline events a sync hands over per room before it says "limited".
constexpr std::size_t kDefaultTimelineLimit = 10;
constexpr std::int64_t kEpochMs = 1'700'000'000'000;

std::string token_text(std::int64_t pos) { return "s" + std::to_string(pos); }

// Reads back what token_text wrote: s12 gives 12, while 12, s and sabc give -1. A sync without a
// token uses -1 as well, so one with an unreadable token is answered like a first sync.
std::int64_t token_pos(const std::string& token) {
    if (token.size() < 2 || token[0] != 's') return -1;
    try {
        return std::stoll(token.substr(1));
    } catch (...) {
        return -1;
    }
}

// Matrix clients read the machine code from errcode and the human text from error.
std::string error_body(const std::string& code, const std::string& text) {
    return Json{{"errcode", code}, {"error", text}}.dump();
}

}  // namespace

// One request taken apart by Connection::parse, so that the handlers compare segments instead of
// cutting strings. A path outside the known API prefixes leaves api and segments empty and matches
// no route.
struct FakeHomeserver::Parsed {
    std::string method;
    std::string target;
    std::string path;
    std::vector<std::string> segments;  // decoded, after the API prefix
    std::string api;                    // "client" or "media" or "client-media"
    std::map<std::string, std::string> query;
    std::string body;
    // From a Bearer Authorization header, else from the access_token query parameter; empty when
    // neither is there.
    std::string token;
    std::string content_type;
};

FakeHomeserver::FakeHomeserver() : FakeHomeserver(Options{}) {}

// Port 0 lets the system pick a free port. The acceptor is bound and listening before the thread
// starts, so url() is right and a client can connect as soon as the constructor returns.
FakeHomeserver::FakeHomeserver(Options options)
    : options_(std::move(options)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
}

// The accept loop keeps work pending in io_, so serve() would not return by itself. stop() ends
// it, and join() waits until the thread no longer touches the members.
FakeHomeserver::~FakeHomeserver() {
    io_.stop();
    thread_.join();
}

std::string FakeHomeserver::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// --- the test's side

std::string FakeHomeserver::add_user(const std::string& localpart, const std::string& display_name) {
    std::lock_guard lock(mu_);
    // With the server name hs.test, reader becomes @reader:hs.test. Adding a user again replaces
    // the display name and keeps the account data.
    const std::string id = "@" + localpart + ":" + options_.server_name;
    users_[id].display_name = display_name;
    return id;
}

void FakeHomeserver::accept_jwt(const std::string& jwt, const std::string& user_id) {
    std::lock_guard lock(mu_);
    jwts_[jwt] = user_id;
    // Makes the account known without wiping one that add_user has already filled.
    users_.try_emplace(user_id);
}

// Issues a token without a login. It shares serial_ with logins, rooms and media, so a number is
// not handed out twice.
std::string FakeHomeserver::token_for(const std::string& user_id) {
    std::lock_guard lock(mu_);
    const std::string token = "tok_" + std::to_string(++serial_);
    tokens_[token] = user_id;
    return token;
}

bool FakeHomeserver::token_valid(const std::string& token) const {
    std::lock_guard lock(mu_);
    return tokens_.count(token) > 0;
}

// Builds the whole room under one hold of the lock and wakes the syncs once at the end, so a
// client does not see a half-made room.
std::string FakeHomeserver::create_room(const std::string& creator, const Json& request) {
    std::lock_guard lock(mu_);
    auto id = create_room_locked(creator, request);
    notify_locked();
    return id;
}

// The room must exist, here and in the other test calls that dereference room_locked's result.
// is_direct goes into the content of the member event, which the invited client gets in its
// stripped state.
void FakeHomeserver::invite(const std::string& room_id, const std::string& sender, const std::string& user_id,
                            bool is_direct) {
    std::lock_guard lock(mu_);
    Json extra = Json::object();
    if (is_direct) extra["is_direct"] = true;
    set_membership_locked(*room_locked(room_id), sender, user_id, "invite", extra);
    notify_locked();
}

// Sender and subject are the same user. No invite is asked for, unlike in the join over HTTP.
void FakeHomeserver::join(const std::string& room_id, const std::string& user_id) {
    std::lock_guard lock(mu_);
    set_membership_locked(*room_locked(room_id), user_id, user_id, "join");
    notify_locked();
}

void FakeHomeserver::leave(const std::string& room_id, const std::string& user_id) {
    std::lock_guard lock(mu_);
    set_membership_locked(*room_locked(room_id), user_id, user_id, "leave");
    notify_locked();
}

std::string FakeHomeserver::post(const std::string& room_id, const std::string& sender, const std::string& type,
                                 const Json& content) {
    std::lock_guard lock(mu_);
    auto id = new_event_locked(*room_locked(room_id), sender, type, content, std::nullopt);
    notify_locked();
    return id;
}

std::string FakeHomeserver::set_state(const std::string& room_id, const std::string& sender,
                                      const std::string& type, const std::string& state_key, const Json& content) {
    std::lock_guard lock(mu_);
    auto id = new_event_locked(*room_locked(room_id), sender, type, content, state_key);
    notify_locked();
    return id;
}

void FakeHomeserver::set_typing(const std::string& room_id, const std::vector<std::string>& user_ids) {
    std::lock_guard lock(mu_);
    Room& room = *room_locked(room_id);
    room.typing = user_ids;
    // The list itself has no position, so this stamp is what tells a sync that it changed.
    room.typing_pos = ++pos_;
    notify_locked();
}

void FakeHomeserver::set_receipt(const std::string& room_id, const std::string& user_id,
                                 const std::string& event_id) {
    std::lock_guard lock(mu_);
    Room& room = *room_locked(room_id);
    // Nested as event, receipt type and user, the shape of an m.receipt event's content, so a sync
    // can send the map as it is.
    room.receipts[event_id]["m.read"][user_id] = Json{{"ts", kEpochMs + pos_ * 1000}};
    room.receipt_pos = ++pos_;
    notify_locked();
}

void FakeHomeserver::set_account_data(const std::string& user_id, const std::string& type, const Json& content) {
    std::lock_guard lock(mu_);
    // The pair holds the position of the change and then the content; a sync sends the entries
    // newer than its token.
    users_[user_id].account_data[type] = {++pos_, content};
    notify_locked();
}

std::vector<Json> FakeHomeserver::timeline(const std::string& room_id) const {
    std::lock_guard lock(mu_);
    // Copies the events, so the test can read them while the server goes on. An unknown room gives
    // an empty list.
    std::vector<Json> out;
    if (auto it = rooms_.find(room_id); it != rooms_.end())
        for (const auto& event : it->second.timeline) out.push_back(event.json);
    return out;
}

std::optional<Json> FakeHomeserver::state(const std::string& room_id, const std::string& type,
                                          const std::string& state_key) const {
    std::lock_guard lock(mu_);
    auto room = rooms_.find(room_id);
    if (room == rooms_.end()) return std::nullopt;
    auto it = room->second.state.find({type, state_key});
    if (it == room->second.state.end()) return std::nullopt;
    return it->second.json["content"];
}

std::optional<Json> FakeHomeserver::account_data(const std::string& user_id, const std::string& type) const {
    std::lock_guard lock(mu_);
    auto user = users_.find(user_id);
    if (user == users_.end()) return std::nullopt;
    auto it = user->second.account_data.find(type);
    if (it == user->second.account_data.end()) return std::nullopt;
    return it->second.second;
}

std::optional<std::string> FakeHomeserver::display_name(const std::string& user_id) const {
    std::lock_guard lock(mu_);
    auto user = users_.find(user_id);
    // An empty name counts as none set.
    if (user == users_.end() || user->second.display_name.empty()) return std::nullopt;
    return user->second.display_name;
}

std::optional<std::string> FakeHomeserver::media(const std::string& mxc) const {
    std::lock_guard lock(mu_);
    const std::string prefix = "mxc://" + options_.server_name + "/";
    if (mxc.rfind(prefix, 0) != 0) return std::nullopt;
    // What follows the prefix, such as m3, is the key under which the upload was stored.
    auto it = media_.find(mxc.substr(prefix.size()));
    if (it == media_.end()) return std::nullopt;
    return it->second.second;
}

std::vector<HomeserverRequest> FakeHomeserver::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

std::vector<HomeserverRequest> FakeHomeserver::requests_to(const std::string& method,
                                                           const std::string& suffix) const {
    std::vector<HomeserverRequest> out;
    // requests() takes the lock and returns a copy, so mu_ must not be held here and the entries
    // can be moved out.
    for (auto& request : requests()) {
        // The query is cut off first, so that the suffix is compared with the end of the path.
        const std::string path = request.target.substr(0, request.target.find('?'));
        if (request.method == method && path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(std::move(request));
    }
    return out;
}

// Lets a test make its change while a client is really parked in a long poll. Gives up after 20
// seconds and returns either way, without telling the caller which it was.
void FakeHomeserver::wait_for_waiting_syncs(std::size_t count) const {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_syncs_ >= count; });
}

// Queues one failure. The first queued entry whose text occurs in a request's path answers that
// request and is dropped, so two entries for the same path fail two requests in turn.
void FakeHomeserver::fail_next(const std::string& path_part, int status, const Json& body) {
    std::lock_guard lock(mu_);
    failures_.push_back({path_part, {status, body}});
}

// Holds up requests whose path contains this text; unlike a queued failure, a match does not use
// the entry up.
void FakeHomeserver::stall(const std::string& path_part) {
    std::lock_guard lock(mu_);
    stalls_.push_back(path_part);
}

// --- the server's state

FakeHomeserver::Room* FakeHomeserver::room_locked(const std::string& id) {
    // Null for an unknown id. The pointer is to be used while mu_ is held.
    auto it = rooms_.find(id);
    return it == rooms_.end() ? nullptr : &it->second;
}

// Wakes both kinds of waiter: test threads blocked on changed_ and long polls parked on timers.
// The timers belong to the thread that runs io_, so cancelling them is posted there. That keeps
// waiters_ on one thread, which is why it is used without the lock.
void FakeHomeserver::notify_locked() {
    changed_.notify_all();
    asio::post(io_, [this] {
        // Cancelling does not resume the coroutines on the spot. A woken poll looks again for news
        // and, finding none, parks itself with a new timer, so the list can be emptied here.
        for (auto& waiter : waiters_) waiter->cancel();
        waiters_.clear();
    });
}

// Appends an event at the next position, from which its id and time follow: the event at position
// 7 is $ev7_ plus the server name, dated 7 seconds after kEpochMs. Ids are thus unique, and times
// rise in timeline order.
std::string FakeHomeserver::new_event_locked(Room& room, const std::string& sender, const std::string& type,
                                             Json content, std::optional<std::string> state_key) {
    Event event;
    event.pos = ++pos_;
    const std::string id = "$ev" + std::to_string(event.pos) + "_" + options_.server_name;
    event.json = Json{{"event_id", id},
                      {"type", type},
                      {"sender", sender},
                      {"room_id", room.id},
                      {"origin_server_ts", kEpochMs + event.pos * 1000},
                      {"content", std::move(content)},
                      {"unsigned", Json::object()}};
    // An event with a state key, the empty string included, also becomes the room's current state
    // and replaces the one with the same type and key. State and timeline hold separate copies.
    if (state_key) {
        event.json["state_key"] = *state_key;
        room.state[{type, *state_key}] = event;
    }
    room.timeline.push_back(event);
    return id;
}

// Empty for a user without a member event in the room; someone who left still has one, which says
// leave.
std::string FakeHomeserver::membership_locked(const Room& room, const std::string& user) const {
    auto it = room.state.find({"m.room.member", user});
    if (it == room.state.end()) return "";
    return it->second.json["content"].value("membership", "");
}

// The state key is the user concerned and the sender the one who acts, so a kick is a leave sent
// by the room's creator. extra supplies further content fields, such as the reason.
void FakeHomeserver::set_membership_locked(Room& room, const std::string& sender, const std::string& user,
                                           const std::string& membership, Json extra) {
    Json content = std::move(extra);
    content["membership"] = membership;
    // The display name is copied at this moment, so a later rename does not alter the event.
    if (membership == "join" || membership == "invite")
        if (auto it = users_.find(user); it != users_.end() && !it->second.display_name.empty())
            content["displayname"] = it->second.display_name;
    new_event_locked(room, sender, "m.room.member", std::move(content), user);
}

// Writes the creation, the creator's join, the power levels and the join rules first, then what
// the request asks for. If the last position was 10, these four take 11 to 14, and a requested
// name, with no initial_state, takes 15. It does not notify; the callers do so once the room is
// complete.
std::string FakeHomeserver::create_room_locked(const std::string& creator, const Json& request) {
    Room room;
    room.id = "!r" + std::to_string(++serial_) + ":" + options_.server_name;
    room.creator = creator;
    // From here on the work goes to the stored room, as the local one has been moved from.
    auto& stored = rooms_[room.id] = std::move(room);
    new_event_locked(stored, creator, "m.room.create", Json{{"creator", creator}}, "");
    set_membership_locked(stored, creator, creator, "join");
    new_event_locked(stored, creator, "m.room.power_levels",
                     Json{{"users", {{creator, 100}}}, {"users_default", 0}, {"kick", 50}, {"invite", 0}}, "");
    const std::string preset = request.value("preset", "private_chat");
    // A preset other than public_chat, or none, gives the join rule invite.
    new_event_locked(stored, creator, "m.room.join_rules",
                     Json{{"join_rule", preset == "public_chat" ? "public" : "invite"}}, "");
    if (request.contains("initial_state") && request["initial_state"].is_array())
        for (const auto& event : request["initial_state"])
            new_event_locked(stored, creator, event.value("type", ""), event.value("content", Json::object()),
                             event.value("state_key", ""));
    // Comes after initial_state, so a name given here wins over one set there.
    if (request.contains("name") && request["name"].is_string())
        new_event_locked(stored, creator, "m.room.name", Json{{"name", request["name"]}}, "");
    if (request.contains("topic") && request["topic"].is_string())
        new_event_locked(stored, creator, "m.room.topic", Json{{"topic", request["topic"]}}, "");
    const bool direct = request.value("is_direct", false);
    if (request.contains("invite") && request["invite"].is_array())
        for (const auto& user : request["invite"])
            if (user.is_string())
                set_membership_locked(stored, creator, user, "invite",
                                      direct ? Json{{"is_direct", true}} : Json::object());
    return stored.id;
}

// An invited user is not a member yet and gets a reduced view: a few room events, the inviter's
// member event and the user's own, without ids or times.
Json FakeHomeserver::stripped_state_locked(const Room& room, const std::string& user) const {
    Json events = Json::array();
    auto strip = [&](const std::string& type, const std::string& key) {
        auto it = room.state.find({type, key});
        if (it == room.state.end()) return;
        const Json& e = it->second.json;
        events.push_back(Json{{"type", e["type"]}, {"state_key", e["state_key"]}, {"sender", e["sender"]},
                              {"content", e["content"]}});
    };
    for (const char* type : {"m.room.create", "m.room.name", "m.room.canonical_alias", "m.room.join_rules",
                             "m.room.encryption"})
        strip(type, "");
    auto own = room.state.find({"m.room.member", user});
    // The sender of the user's own member event is the one who invited, and that person's member
    // event shows the client who it is.
    if (own != room.state.end()) strip("m.room.member", own->second.json.value("sender", ""));
    strip("m.room.member", user);
    return events;
}

// Counts members from the current state and lists up to five others, joined or invited, as heroes,
// from which a client can make a title for a room without a name. The user asking is counted but
// not listed.
Json FakeHomeserver::room_summary_locked(const Room& room, const std::string& user) const {
    int joined = 0, invited = 0;
    Json heroes = Json::array();
    for (const auto& [key, event] : room.state) {
        if (key.first != "m.room.member") continue;
        const std::string membership = event.json["content"].value("membership", "");
        if (membership == "join") ++joined;
        if (membership == "invite") ++invited;
        if ((membership == "join" || membership == "invite") && key.second != user && heroes.size() < 5)
            heroes.push_back(key.second);
    }
    return Json{{"m.heroes", heroes}, {"m.joined_member_count", joined}, {"m.invited_member_count", invited}};
}

// Builds what changed for the user after the request's token. Without a token, since is -1, which
// lies below the positions of events, so the whole timeline counts as new. Returns nullopt when a
// later sync has no news and force is off; the long poll takes that as the sign to wait.
std::optional<FakeHomeserver::Answer> FakeHomeserver::sync_answer_locked(const std::string& user,
                                                                         const Parsed& request, bool force) {
    const auto since_it = request.query.find("since");
    const std::int64_t since = since_it == request.query.end() ? -1 : token_pos(since_it->second);
    const bool full_state = request.query.count("full_state") && request.query.at("full_state") == "true";
    std::size_t limit = kDefaultTimelineLimit;
    if (auto filter = request.query.find("filter"); filter != request.query.end()) {
        // Takes a filter that is written out as JSON. The parse does not throw: an id or broken
        // text is no object, and the default limit stays.
        auto parsed = Json::parse(filter->second, nullptr, false);
        if (parsed.is_object() && parsed.contains("room") && parsed["room"].contains("timeline"))
            limit = parsed["room"]["timeline"].value("limit", kDefaultTimelineLimit);
    }
    bool news = false;
    Json join = Json::object(), invite = Json::object(), leave = Json::object();
    for (const auto& [id, room] : rooms_) {
        // A room where the user has no member event stays out of the answer.
        auto member = room.state.find({"m.room.member", user});
        if (member == room.state.end()) continue;
        const std::string membership = member->second.json["content"].value("membership", "");
        const std::int64_t changed = member->second.pos;
        if (membership == "join") {
            // A member event newer than the token means a join, or a change to the membership,
            // that the client has not seen, so it gets the room's full state. A first sync and
            // full_state do the same.
            const bool fresh = since < 0 || changed > since || full_state;
            Json timeline = Json::array();
            std::vector<const Event*> recent;
            for (const auto& event : room.timeline)
                if (event.pos > since) recent.push_back(&event);
            const bool limited = recent.size() > limit;
            // Drops the oldest: with 25 new events and a limit of 10 the first 15 go, and limited
            // tells the client that there is a gap.
            if (limited) recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(limit));
            for (const auto* event : recent) timeline.push_back(event->json);
            Json ephemeral = Json::array();
            // The stamp decides and not the list, so an emptied list is sent too and the client
            // learns that the typing has stopped.
            if (room.typing_pos > since && (room.typing_pos > 0 || since < 0))
                ephemeral.push_back(Json{{"type", "m.typing"}, {"content", {{"user_ids", room.typing}}}});
            // Sends the whole receipt map and not just the newest entry.
            if (room.receipt_pos > since && !room.receipts.empty())
                ephemeral.push_back(Json{{"type", "m.receipt"}, {"content", room.receipts}});
            if (!fresh && timeline.empty() && ephemeral.empty()) continue;
            Json entry{{"timeline", {{"events", timeline}, {"limited", limited}}},
                       {"ephemeral", {{"events", ephemeral}}},
                       {"summary", room_summary_locked(room, user)}};
            // The token just before the first event handed over; none at the room's very beginning.
            const std::int64_t first = recent.empty() ? pos_ + 1 : recent.front()->pos;
            // If the room holds positions 1 to 25 and 16 to 25 are handed over, the token is s15.
            // The messages call takes its from inclusively, so it goes on with 15 and leaves no
            // gap.
            if (!room.timeline.empty() && room.timeline.front().pos < first)
                entry["timeline"]["prev_batch"] = token_text(first - 1);
            Json state = Json::array();
            // Otherwise the list stays empty, and newer state events travel in the timeline.
            if (fresh)
                for (const auto& [key, event] : room.state) state.push_back(event.json);
            entry["state"] = {{"events", state}};
            join[id] = entry;
            news = true;
        } else if (membership == "invite") {
            // A pending invite is reported by a first sync or when it is newer than the token, so
            // later syncs do not repeat it.
            if (since >= 0 && changed <= since) continue;
            invite[id] = {{"invite_state", {{"events", stripped_state_locked(room, user)}}}};
            news = true;
        } else if (membership == "leave" || membership == "ban") {
            // Rooms left earlier are absent from a first sync. After that the timeline stops at
            // the leaving event: with since at 10, a leave at 12 and a message at 13, the user
            // gets 11 and 12.
            if (since < 0 || changed <= since) continue;
            Json timeline = Json::array();
            for (const auto& event : room.timeline)
                if (event.pos > since && event.pos <= changed) timeline.push_back(event.json);
            leave[id] = {{"timeline", {{"events", timeline}, {"limited", false}}}, {"state", {{"events", Json::array()}}}};
            news = true;
        }
    }
    Json account = Json::array();
    if (auto it = users_.find(user); it != users_.end())
        for (const auto& [type, entry] : it->second.account_data)
            if (entry.first > since) account.push_back(Json{{"type", type}, {"content", entry.second}});
    if (!account.empty()) news = true;
    // A first sync is answered even when it is empty, since the client needs a token to go on
    // from.
    if (!news && !force && since >= 0) return std::nullopt;
    // pos_ is read under the same lock as the rooms, so no change falls between this answer and
    // the next.
    Json body{{"next_batch", token_text(pos_)},
              {"account_data", {{"events", account}}},
              {"rooms", {{"join", join}, {"invite", invite}, {"leave", leave}}}};
    return Answer{200, body.dump(), "application/json"};
}

// --- requests

FakeHomeserver::Answer FakeHomeserver::handle(const Parsed& request) {
    std::lock_guard lock(mu_);
    auto owner = tokens_.find(request.token);
    const std::string user = owner == tokens_.end() ? "" : owner->second;
    // Recorded before the queued failures are looked at, so a request that is made to fail still
    // shows up in requests().
    requests_.push_back({request.method, request.target, request.body, user});
    changed_.notify_all();
    for (auto it = failures_.begin(); it != failures_.end(); ++it)
        if (request.path.find(it->first) != std::string::npos) {
            Answer answer{it->second.first, it->second.second.dump(), "application/json"};
            // The answer is built first, as erasing the entry destroys what it is read from.
            failures_.erase(it);
            return answer;
        }
    return handle_locked(request, user);
}

// Routes by API, segments and method; user is already looked up from the token and is empty when
// the token is unknown. The order of the branches matters: login comes before the token checks,
// and member-only room calls come after those open to others. What no branch takes ends as a 404.
FakeHomeserver::Answer FakeHomeserver::handle_locked(const Parsed& request, const std::string& user) {
    const auto& s = request.segments;
    const auto& m = request.method;
    auto ok = [](Json body = Json::object()) { return Answer{200, body.dump(), "application/json"}; };
    auto fail = [](int status, const std::string& code, const std::string& text) {
        return Answer{status, error_body(code, text), "application/json"};
    };
    // An empty body counts as an empty object, so a GET passes the checks below. Uploads are raw
    // bytes that may not parse, which is why the result is checked for the client API alone.
    auto body = Json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (request.api == "client" && body.is_discarded()) return fail(400, "M_NOT_JSON", "Content not JSON.");
    if (request.api == "client" && !body.is_object()) return fail(400, "M_BAD_JSON", "Content must be an object.");

    // Must precede the token checks, as a client that logs in has no token yet.
    if (request.api == "client" && s.size() == 1 && s[0] == "login") {
        if (m == "GET") return ok(Json{{"flows", {{{"type", "org.matrix.login.jwt"}}}}});
        if (body.value("type", "") != "org.matrix.login.jwt") return fail(400, "M_UNKNOWN", "Unknown login type");
        auto jwt = jwts_.find(body.value("token", ""));
        if (jwt == jwts_.end()) return fail(403, "M_FORBIDDEN", "JWT validation failed: Signature verification failed");
        // Token and device share the number: tok_4 goes with DEV4.
        const std::string token = "tok_" + std::to_string(++serial_);
        tokens_[token] = jwt->second;
        return ok(Json{{"user_id", jwt->second},
                       {"access_token", token},
                       {"device_id", "DEV" + std::to_string(serial_)},
                       {"home_server", options_.server_name}});
    }
    // A missing token and an unknown one get different codes, so a client can tell a forgotten
    // header from an ended session.
    if (request.token.empty()) return fail(401, "M_MISSING_TOKEN", "Missing access token");
    if (user.empty()) return fail(401, "M_UNKNOWN_TOKEN", "Unrecognised access token");

    if (request.api == "media" || request.api == "client-media") {
        // With legacy_media_only the newer media paths answer as if the server did not know them,
        // while the older ones go on working.
        if (request.api == "client-media" && options_.legacy_media_only)
            return fail(404, "M_UNRECOGNIZED", "Unrecognized request");
        if (m == "POST" && s.size() == 1 && s[0] == "upload") {
            const std::string id = "m" + std::to_string(++serial_);
            // The content type is kept with the bytes, so that a download can return both.
            media_[id] = {request.content_type, request.body};
            return ok(Json{{"content_uri", "mxc://" + options_.server_name + "/" + id}});
        }
        if (m == "GET" && s.size() == 3 && s[0] == "download") {
            auto it = media_.find(s[2]);
            if (s[1] != options_.server_name || it == media_.end()) return fail(404, "M_NOT_FOUND", "Not found");
            return Answer{200, it->second.second, it->second.first};
        }
        return fail(404, "M_UNRECOGNIZED", "Unrecognized request");
    }

    // The long poll itself is the connection's: it waits outside the lock.
    if (s.size() == 1 && s[0] == "sync" && m == "GET") return ok();
    if (s.size() == 1 && s[0] == "logout" && m == "POST") {
        // The token stops working here; a long poll opened with it gets its 401 the next time it
        // looks.
        tokens_.erase(request.token);
        return ok();
    }
    if (s.size() == 2 && s[0] == "account" && s[1] == "whoami") return ok(Json{{"user_id", user}});
    if (s.size() == 1 && s[0] == "createRoom" && m == "POST") {
        if (!body.is_object()) return fail(400, "M_BAD_JSON", "Expected an object");
        auto id = create_room_locked(user, body);
        notify_locked();
        return ok(Json{{"room_id", id}});
    }
    if (s.size() == 2 && s[0] == "join" && m == "POST") {
        Room* room = room_locked(s[1]);
        if (!room) return fail(404, "M_NOT_FOUND", "No known servers");
        const std::string membership = membership_locked(*room, user);
        // Membership decides here; the room's m.room.join_rules event is not consulted.
        if (membership != "invite" && membership != "join") return fail(403, "M_FORBIDDEN", "You are not invited to this room.");
        // Joining a second time succeeds without writing another member event.
        if (membership != "join") set_membership_locked(*room, user, user, "join");
        notify_locked();
        return ok(Json{{"room_id", room->id}});
    }
    if (s.size() >= 3 && s[0] == "user" && s[2] == "account_data") {
        if (s[1] != user) return fail(403, "M_FORBIDDEN", "Cannot access account data for other users.");
        if (s.size() != 4) return fail(404, "M_UNRECOGNIZED", "Unrecognized request");
        auto& data = users_[user].account_data;
        if (m == "PUT") {
            data[s[3]] = {++pos_, body};
            notify_locked();
            return ok();
        }
        // Methods other than PUT end up here and read.
        auto it = data.find(s[3]);
        if (it == data.end()) return fail(404, "M_NOT_FOUND", "Account data not found");
        return ok(it->second.second);
    }
    if (s.size() == 3 && s[0] == "profile" && s[2] == "displayname") {
        if (m == "PUT") {
            if (s[1] != user) return fail(403, "M_FORBIDDEN", "Cannot set another user's displayname");
            users_[user].display_name = body.value("displayname", "");
            return ok();
        }
        auto it = users_.find(s[1]);
        if (it == users_.end()) return fail(404, "M_NOT_FOUND", "Profile was not found");
        // A known user without a name gets an empty object, while an unknown one gets the 404
        // above.
        if (it->second.display_name.empty()) return ok();
        return ok(Json{{"displayname", it->second.display_name}});
    }
    if (s.size() >= 3 && s[0] == "rooms") {
        Room* room = room_locked(s[1]);
        if (!room) return fail(404, "M_NOT_FOUND", "Unknown room");
        const std::string membership = membership_locked(*room, user);
        const std::string& what = s[2];
        auto joined_only = [&]() -> std::optional<Answer> {
            if (membership != "join")
                return fail(403, "M_FORBIDDEN", "User " + user + " not in room " + room->id);
            return std::nullopt;
        };
        if (what == "join" && m == "POST") {
            if (membership != "invite" && membership != "join") return fail(403, "M_FORBIDDEN", "You are not invited to this room.");
            if (membership != "join") set_membership_locked(*room, user, user, "join");
            notify_locked();
            return ok(Json{{"room_id", room->id}});
        }
        if (what == "leave" && m == "POST") {
            if (membership != "join" && membership != "invite") return fail(403, "M_FORBIDDEN", "You are not in this room.");
            set_membership_locked(*room, user, user, "leave");
            notify_locked();
            return ok();
        }
        if (what == "forget" && m == "POST") {
            // Nothing is stored for a forget; the check is all it does.
            if (membership == "join") return fail(400, "M_UNKNOWN", "User is still in the room");
            return ok();
        }
        // Join, leave and forget are handled above because invited or departed users may call
        // them. The branches below can rely on the user being joined.
        if (auto refused = joined_only()) return *refused;
        if (what == "invite" && m == "POST") {
            const std::string target = body.value("user_id", "");
            const std::string current = membership_locked(*room, target);
            // Someone who left or was kicked can be invited again, as their state then says leave.
            if (current == "join" || current == "invite")
                return fail(403, "M_FORBIDDEN", target + " is already in the room.");
            set_membership_locked(*room, user, target, "invite");
            notify_locked();
            return ok();
        }
        if (what == "kick" && m == "POST") {
            // The creator alone may kick, whatever the power levels event in the room says.
            if (user != room->creator) return fail(403, "M_FORBIDDEN", "You don't have permission to kick");
            const std::string target = body.value("user_id", "");
            Json extra = Json::object();
            if (body.contains("reason")) extra["reason"] = body["reason"];
            set_membership_locked(*room, user, target, "leave", extra);
            notify_locked();
            return ok();
        }
        if (what == "members" && m == "GET") {
            // Takes in people who were invited or have left, with their latest member event.
            Json chunk = Json::array();
            for (const auto& [key, event] : room->state)
                if (key.first == "m.room.member") chunk.push_back(event.json);
            return ok(Json{{"chunk", chunk}});
        }
        if (what == "event" && s.size() == 4 && m == "GET") {
            // Reads the timeline's copy, so a redacted event comes back without its content.
            for (const auto& event : room->timeline)
                if (event.json["event_id"] == s[3]) return ok(event.json);
            return fail(404, "M_NOT_FOUND", "Event not found.");
        }
        if (what == "messages" && m == "GET") {
            auto from = request.query.find("from");
            // Pages backwards from a token, taken inclusively, or from the newest position without
            // one. In a room with positions 1 to 25, from s15 with a limit of 10 gives 15 down to
            // 6 and the end token s5.
            std::int64_t before = from == request.query.end() ? pos_ : token_pos(from->second);
            std::size_t limit = 10;
            // Text that is no number makes stoul throw, which respond turns into a 500.
            if (auto l = request.query.find("limit"); l != request.query.end()) limit = std::stoul(l->second);
            Json chunk = Json::array();
            std::int64_t last = before;
            for (auto it = room->timeline.rbegin(); it != room->timeline.rend() && chunk.size() < limit; ++it)
                if (it->pos <= before) {
                    chunk.push_back(it->json);
                    last = it->pos;
                }
            Json page{{"chunk", chunk}, {"start", token_text(before)}};
            // There is no end token once the room's first event has been handed over, which tells
            // the client to stop paging.
            if (!chunk.empty() && room->timeline.front().pos < last) page["end"] = token_text(last - 1);
            return ok(page);
        }
        if (what == "send" && s.size() == 5 && m == "PUT") {
            // A client repeats a PUT with the same transaction id when it missed the answer. The
            // key joins token, room and that id, so the repeat gets the first event's id and
            // nothing is added twice.
            const std::string key = request.token + " " + room->id + " " + s[4];
            if (auto done = txns_.find(key); done != txns_.end()) return ok(Json{{"event_id", done->second}});
            const std::string id = new_event_locked(*room, user, s[3], body, std::nullopt);
            txns_[key] = id;
            notify_locked();
            return ok(Json{{"event_id", id}});
        }
        if (what == "state" && (s.size() == 4 || s.size() == 5) && m == "PUT") {
            // A path without a state key means the empty key, so both forms can reach the same
            // state entry.
            const std::string id = new_event_locked(*room, user, s[3], body, s.size() == 5 ? s[4] : "");
            notify_locked();
            return ok(Json{{"event_id", id}});
        }
        if (what == "redact" && s.size() == 5 && m == "PUT") {
            const std::string key = request.token + " " + room->id + " " + s[4];
            if (auto done = txns_.find(key); done != txns_.end()) return ok(Json{{"event_id", done->second}});
            Json content{{"redacts", s[3]}};
            if (body.contains("reason")) content["reason"] = body["reason"];
            const std::string id = new_event_locked(*room, user, "m.room.redaction", content, std::nullopt);
            // The redaction was appended just now, so it is the last entry. It needs its own
            // redacts field before the loop copies it into the event it redacts.
            room->timeline.back().json["redacts"] = s[3];
            // The redacted event stays at its position with its content emptied, so a client
            // already past that position hears of it through the redaction event.
            for (auto& event : room->timeline)
                if (event.json["event_id"] == s[3]) {
                    event.json["content"] = Json::object();
                    event.json["unsigned"]["redacted_because"] = room->timeline.back().json;
                }
            txns_[key] = id;
            notify_locked();
            return ok(Json{{"event_id", id}});
        }
        if (what == "receipt" && s.size() == 5 && m == "POST") {
            // s[3] is the receipt type and s[4] the event id, so the path's order is turned round
            // here.
            room->receipts[s[4]][s[3]][user] = Json{{"ts", kEpochMs + pos_ * 1000}};
            room->receipt_pos = ++pos_;
            notify_locked();
            return ok();
        }
        if (what == "read_markers" && m == "POST") {
            // Of the markers in the body m.read alone is stored; others are accepted and dropped.
            if (body.contains("m.read") && body["m.read"].is_string()) {
                room->receipts[body["m.read"].get<std::string>()]["m.read"][user] = Json{{"ts", kEpochMs + pos_ * 1000}};
                room->receipt_pos = ++pos_;
            }
            notify_locked();
            return ok();
        }
        if (what == "typing" && s.size() == 4 && m == "PUT") {
            if (s[3] != user) return fail(403, "M_FORBIDDEN", "Cannot set another user's typing state");
            // Taking the user out first keeps them in the list at most once, and is in itself what
            // the end of typing needs.
            std::erase(room->typing, user);
            if (body.value("typing", false)) room->typing.push_back(user);
            room->typing_pos = ++pos_;
            notify_locked();
            return ok();
        }
    }
    return fail(404, "M_UNRECOGNIZED", "Unrecognized request");
}

// --- the wire

class FakeHomeserver::Connection {
public:
    // Serves one connection until a read or write fails or keep-alive ends. The buffer lives
    // across requests, as a read may have taken in the start of the next one. A parser takes a
    // single message, so each round makes a new one.
    static asio::awaitable<void> run(FakeHomeserver& server, tcp::socket socket) {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            // Beast's default limit for a request body is 1 MB, which is little for media uploads;
            // this allows 256 MiB.
            parser.body_limit(256 * 1024 * 1024);
            auto [read_error, n] = co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
            (void)n;
            if (read_error) co_return;
            auto& message = parser.get();
            Parsed request = parse(message);
            Answer answer = co_await respond(server, request);
            http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
            response.set(http::field::content_type, answer.content_type);
            response.body() = std::move(answer.body);
            response.keep_alive(message.keep_alive());
            // Sets Content-Length from the body, so it has to come after the body is assigned.
            // Without a length the client could not tell where the answer ends on a connection
            // that stays open.
            response.prepare_payload();
            auto [write_error, m] = co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
            (void)m;
            if (write_error || !response.keep_alive()) co_return;
        }
    }

private:
    static Parsed parse(const http::request<http::string_body>& message) {
        Parsed request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.body = message.body();
        request.content_type = std::string(message[http::field::content_type]);
        const auto question = request.target.find('?');
        request.path = request.target.substr(0, question);
        if (question != std::string::npos) {
            std::string query = request.target.substr(question + 1);
            std::size_t start = 0;
            while (start <= query.size()) {
                auto end = query.find('&', start);
                if (end == std::string::npos) end = query.size();
                // Pairs are split before decoding, so an encoded & or = stays part of its value.
                // The query a=1&b gives a the value 1 and b an empty one.
                const std::string pair = query.substr(start, end - start);
                const auto eq = pair.find('=');
                if (!pair.empty())
                    request.query[text::percent_decode(pair.substr(0, eq))] =
                        eq == std::string::npos ? "" : text::percent_decode(pair.substr(eq + 1));
                start = end + 1;
            }
        }
        const std::string auth(message[http::field::authorization]);
        if (auth.rfind("Bearer ", 0) == 0) request.token = auth.substr(7);
        else if (auto it = request.query.find("access_token"); it != request.query.end()) request.token = it->second;
        for (const auto& [prefix, api] : std::vector<std::pair<std::string, std::string>>{
                 {"/_matrix/client/v3/", "client"},
                 {"/_matrix/client/v1/media/", "client-media"},
                 {"/_matrix/media/v3/", "media"}}) {
            if (request.path.rfind(prefix, 0) != 0) continue;
            request.api = api;
            std::string rest = request.path.substr(prefix.size());
            std::size_t start = 0;
            while (start <= rest.size()) {
                auto end = rest.find('/', start);
                if (end == std::string::npos) end = rest.size();
                // Decoded after the split, so a %2F inside an id does not break it up. A trailing
                // slash gives a last empty segment: rooms/X/state/m.room.name/ has five, the fifth
                // being the empty state key.
                request.segments.push_back(text::percent_decode(rest.substr(start, end - start)));
                start = end + 1;
            }
            break;
        }
        return request;
    }

    // Takes a request through its stages: a stall, then handle, then the long poll for a sync that
    // handle has let through. It runs on the server's one thread, so mu_ must not be held across a
    // co_await: test calls and other connections would block on it.
    static asio::awaitable<Answer> respond(FakeHomeserver& server, const Parsed& request) {
        bool stalled = false;
        {
            std::lock_guard lock(server.mu_);
            for (const auto& part : server.stalls_)
                if (request.path.find(part) != std::string::npos) stalled = true;
        }
        if (stalled) {
            {
                std::lock_guard lock(server.mu_);
                // handle is not reached, so the request is recorded here, with no user.
                server.requests_.push_back({request.method, request.target, request.body, ""});
                server.changed_.notify_all();
            }
            // This timer does not run out, so the client gets no answer while the server runs.
            asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
            co_await forever.async_wait(asio::as_tuple(asio::use_awaitable));
            co_return Answer{503, "{}", "application/json"};
        }
        const bool is_sync = request.api == "client" && request.segments.size() == 1 && request.segments[0] == "sync";
        Answer first;
        try {
            first = server.handle(request);
        } catch (const std::exception& fault) {
            // A request the fake cannot take (a number that is none) must not stop the server.
            co_return Answer{500, error_body("M_UNKNOWN", fault.what())};
        }
        // For a sync, handle has checked the token and the queued failures, and its empty 200 is
        // just the go-ahead; the real body is built below.
        if (!is_sync || first.status != 200) co_return first;
        // The long poll: answer when something is new for the user or the wait is over.
        std::chrono::milliseconds wait{0};
        // No timeout, or one that is no number, means no wait. long_poll_cap bounds the rest: with
        // a cap of 500 ms, a timeout of 30000 lasts half a second.
        if (auto it = request.query.find("timeout"); it != request.query.end())
            wait = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(std::atoll(it->second.c_str())),
                                                       server.options_.long_poll_cap);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::string user;
            {
                std::lock_guard lock(server.mu_);
                // Looked up in each round, as a logout during the wait may have ended the token.
                user = server.tokens_.count(request.token) ? server.tokens_.at(request.token) : "";
                if (user.empty()) co_return Answer{401, error_body("M_UNKNOWN_TOKEN", "Unrecognised access token")};
                const bool over = std::chrono::steady_clock::now() >= deadline;
                // Once the deadline has passed, force makes an answer certain, so the loop ends.
                if (auto answer = server.sync_answer_locked(user, request, over)) co_return *answer;
                // Counted under the same lock that found no news, so a change made by a test that
                // has seen the count comes after this look and will wake the poll.
                ++server.waiting_syncs_;
                server.changed_.notify_all();
            }
            auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, deadline);
            // No wake-up is lost between releasing the lock and waiting: the cancelling is posted
            // to io_, whose one thread is busy here until the wait has begun.
            server.waiters_.push_back(timer);
            co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
            // Needed when the deadline ended the wait; after a notify the list has been cleared
            // already.
            std::erase(server.waiters_, timer);
            std::lock_guard lock(server.mu_);
            --server.waiting_syncs_;
        }
    }
};

// The body of the server thread. Connections are spawned on the same io_, so their code runs here
// in turns and not in parallel, and one waiting connection does not hold up the accept loop. The
// destructor's stop() makes run() return.
void FakeHomeserver::serve() {
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            for (;;) {
                auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
                if (error) co_return;
                asio::co_spawn(io_, Connection::run(*this, std::move(socket)), asio::detached);
            }
        },
        asio::detached);
    io_.run();
}

}  // namespace vrk::test
