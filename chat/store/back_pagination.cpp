// Where the loading of a room's older history goes on from: the server's
// token and whether nothing older is left, kept in the room row.
#include "chat/store/chat_store.hpp"

namespace vrk::chat {

Status ChatStore::init_back_pagination(std::string_view room_id,
                                       const std::optional<std::string>& token) {
    return run(
        "UPDATE rooms SET prev_batch = ?2, history_done = ?3 "
        "WHERE room_id = ?1 AND prev_batch IS NULL AND history_done = 0",
        {room_id, token, !token.has_value()});
}

Status ChatStore::set_back_pagination(std::string_view room_id,
                                      const std::optional<std::string>& token, bool done) {
    return run("UPDATE rooms SET prev_batch = ?2, history_done = ?3 WHERE room_id = ?1",
               {room_id, token, done});
}

Result<BackPagination> ChatStore::back_pagination(std::string_view room_id) {
    auto held = hold_conn();
    VRK_TRY_ASSIGN(auto state, conn_.query_optional(
                                   "SELECT prev_batch, history_done FROM rooms WHERE room_id = ?1",
                                   {room_id}, [](const store::Row& r) {
                                       return BackPagination{r.opt_text(0), r.flag(1)};
                                   }));
    return state.value_or(BackPagination{});
}

}  // namespace vrk::chat
