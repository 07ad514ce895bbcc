/*
 * Builds the table of the commands the application answers. Each group of commands lives in its
 * own source file and exposes one registration function; the function here creates an empty table,
 * passes it by reference through those functions in turn and returns it filled.
 */
#include "app/commands/command_list.hpp"

#include "app/commands/account_commands.hpp"
#include "app/commands/assistant_commands.hpp"
#include "app/commands/attachment_commands.hpp"
#include "app/commands/book_commands.hpp"
#include "app/commands/brief_commands.hpp"
#include "app/commands/caldav_commands.hpp"
#include "app/commands/chat_commands.hpp"
#include "app/commands/chat_message_commands.hpp"
#include "app/commands/chat_room_commands.hpp"
#include "app/commands/chat_switch_commands.hpp"
#include "app/commands/contact_commands.hpp"
#include "app/commands/document_commands.hpp"
#include "app/commands/dossier_commands.hpp"
#include "app/commands/event_commands.hpp"
#include "app/commands/letter_commands.hpp"
#include "app/commands/mailbox_commands.hpp"
#include "app/commands/model_commands.hpp"
#include "app/commands/move_commands.hpp"
#include "app/commands/org_commands.hpp"
#include "app/commands/owner_commands.hpp"
#include "app/commands/person_card_commands.hpp"
#include "app/commands/person_commands.hpp"
#include "app/commands/proposal_commands.hpp"
#include "app/commands/report_commands.hpp"
#include "app/commands/risk_commands.hpp"
#include "app/commands/semantic_commands.hpp"
#include "app/commands/sending_commands.hpp"
#include "app/commands/setting_commands.hpp"
#include "app/commands/shared_box_commands.hpp"
#include "app/commands/shell_commands.hpp"
#include "app/commands/task_commands.hpp"
#include "app/commands/trash_commands.hpp"
#include "app/commands/update_commands.hpp"
#include "app/commands/writer_commands.hpp"
#include "app/commands/writing_commands.hpp"

namespace vrk::commands {

// Each call builds a new table and keeps nothing between calls. A new group needs its header
// included above and its registration called here; without that call its bodies may compile, but
// their names do not get into this table.
CommandTable application_commands() {
    CommandTable table;
    register_shell_commands(table);
    register_report_commands(table);
    register_account_commands(table);
    register_mailbox_commands(table);
    register_letter_commands(table);
    register_move_commands(table);
    register_writing_commands(table);
    register_sending_commands(table);
    register_attachment_commands(table);
    register_shared_box_commands(table);
    register_trash_commands(table);
    register_semantic_commands(table);
    register_task_commands(table);
    register_proposal_commands(table);
    register_update_commands(table);
    register_event_commands(table);
    register_caldav_commands(table);
    register_org_commands(table);
    // The chat commands are split over four groups: connection, messages, rooms and the list's
    // switches. They share this one table, so a command can move from one group to another without
    // the front end noticing, as long as its name and keys stay the same.
    register_chat_commands(table);
    register_chat_message_commands(table);
    register_chat_room_commands(table);
    register_chat_switch_commands(table);
    register_owner_commands(table);
    register_contact_commands(table);
    register_book_commands(table);
    register_person_commands(table);
    register_dossier_commands(table);
    register_person_card_commands(table);
    register_setting_commands(table);
    register_model_commands(table);
    register_writer_commands(table);
    register_assistant_commands(table);
    register_risk_commands(table);
    register_brief_commands(table);
    register_document_commands(table);
    // Returning the local by name lets the compiler build it in place or move it, so the filled
    // table need not be copied.
    return table;
}

}  // namespace vrk::commands
