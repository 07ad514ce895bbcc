// Sending against real peers: aiosmtpd takes the letters over STARTTLS with a
// sign-in, Dovecot holds the forwarded letter and receives the Sent copy. The
// minute's limit runs against a server that never says a word, on a shortened
// second. The send-later sender's ticks race for the same due letter.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/mail/imap/command.hpp"
#include "core/mail/outgoing/send_later.hpp"
#include "tests/letters/sending_fixture.hpp"

namespace vrk::test {
namespace {

// A letter with two attachments, the second without a name.
const std::string kForwarded =
    "From: Robot <robot@service.example>\r\nTo: letters@example.org\r\nSubject: Схема\r\n"
    "Date: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: <forwarded@example.org>\r\nMIME-Version: "
    "1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nСм. вложения.\r\n"
    "--b\r\nContent-Type: application/pdf; name=\"scheme.pdf\"\r\nContent-Disposition: attachment; "
    "filename=\"scheme.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--\r\n";

// The attachment names of a sent message, in their order.
std::vector<std::string> attachment_names(const std::string& data) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // Gives null when the data can't be parsed as a message; the caller then gets an empty list,
    // as it does for a letter that is not multipart.
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    std::vector<std::string> names;
    if (parsed) {
        GMimeObject* body = g_mime_message_get_mime_part(parsed);
        if (GMIME_IS_MULTIPART(body))
            for (int i = 1; i < g_mime_multipart_get_count(GMIME_MULTIPART(body)); ++i) {
                // The loop starts at 1 because part 0 is the letter's text. The part still belongs
                // to the multipart, so it is not released here.
                GMimeObject* part = g_mime_multipart_get_part(GMIME_MULTIPART(body), i);
                const char* name =
                    GMIME_IS_PART(part) ? g_mime_part_get_filename(GMIME_PART(part)) : nullptr;
                // The name is copied into a std::string, as the pointer dies with the message. A
                // part without a name keeps its place as an empty string.
                names.push_back(name ? name : "");
            }
        // Releasing the message also drops the body, which was only borrowed from it.
        g_object_unref(parsed);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return names;
}

// Follows one letter the whole way: the forwarded original is synchronised into the store, the
// command answers with the new Message-ID, the SMTP server's record shows what was transmitted,
// and Dovecot shows the filed copy.
TEST_F(SendingOnPeers, ALetterGoesOutWithTheForwardedAttachmentsAfterItsOwnAndIsFiledInSentAsRead) {
    make_sent();
    append("INBOX", kForwarded);
    sync();
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through(smtp);

    json::Value letter = letter_json({{"отчёт.txt", "text/plain", "0J7RgtGH0ZHRgg=="}});
    // forwardOf is the id in the local store, so the original has to be appended and synchronised
    // before this lookup.
    letter["forwardOf"] = letter_id("forwarded@example.org");
    // Counted after sync() and before the send, so that waiting for one more event below can't be
    // satisfied by an earlier synchronisation.
    const std::size_t syncs = shell.payloads("accounts-updated").size();
    const int signed_in = sign_ins;
    const std::string answer =
        this->answer("send_message", {{"accountId", kAccount}, {"out", letter}});
    // rfind with position 0 is a prefix test: the answer is a JSON string, so a quote comes before
    // the "<" of the Message-ID. An "error: " answer stops the test here.
    ASSERT_EQ(answer.rfind("\"<", 0), 0u) << answer;
    EXPECT_GT(sign_ins, signed_in) << "the sign-in that renews a token first";

    const auto got = received_letters(inbox);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["login"], kLogin);
    EXPECT_EQ(got[0]["from"], kLogin);
    EXPECT_EQ(got[0]["to"], json::Value::parse(R"(["petr@example.org"])"));
    const std::string data = got[0]["data"].get<std::string>();
    EXPECT_NE(data.find("Subject: =?"), std::string::npos) << "the subject goes encoded";
    // Parsing strips the JSON quotes, which leaves the id as it must stand in the transmitted
    // header.
    EXPECT_NE(data.find("Message-ID: " + json::Value::parse(answer).get<std::string>()),
              std::string::npos);
    // The letter's own file comes first, then the two forwarded ones in their original order. The
    // nameless one goes out as "вложение", not as an empty name.
    EXPECT_EQ(attachment_names(data),
              (std::vector<std::string>{"отчёт.txt", "scheme.pdf", "вложение"}));

    // The copy is filed in the background, then the mailbox is synchronised.
    shell.wait_for("accounts-updated", syncs + 1);
    EXPECT_EQ(on_server("Sent"), 1u);
    const auto seen = runtime.block_on([this]() -> boost::asio::awaitable<std::size_t> {
        auto s = co_await session();
        (void)co_await mail::select_folder(s, "Sent");
        // IMAP searches the selected folder, hence the select before it. A failed search counts as
        // 0 and so fails the comparison with 1.
        auto found = co_await mail::uid_search(s, mail::imap::Command("UID SEARCH").atom("SEEN"));
        co_return found ? found->size() : 0;
    }());
    EXPECT_EQ(seen, 1u);
}

TEST_F(SendingOnPeers, NothingIsSentWhenACheckBeforeTheTransmissionFails) {
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through(smtp);
    json::Value foreign = letter_json();
    // The expected error shows the address without the spaces and in lower case, so this case
    // covers the normalising as well as the refusal.
    foreign["fromAddr"] = " Chief@Other.example ";
    json::Value unknown_forward = letter_json();
    unknown_forward["forwardOf"] = 999999;
    const struct {
        const char* what;
        std::string account;
        json::Value letter;
        std::string error;
    } cases[] = {
        {"a sender that is no shared box", kAccount, foreign,
         "error: авторизация: chief@other.example — не общий ящик этого ящика"},
        {"an account that is not stored", "custom:nobody@example.org", letter_json(),
         "error: не найдено: custom:nobody@example.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer("send_message", {{"accountId", c.account}, {"out", c.letter}}), c.error)
            << c.what;
    // Only the "error: " prefix is required here; the wording for an unknown forwarded letter is
    // left open.
    EXPECT_EQ(answer("send_message", {{"accountId", kAccount}, {"out", unknown_forward}})
                  .rfind("error: ", 0),
              0u);
    // The SMTP server was running and routed during all three attempts, so an empty record means
    // that nothing was transmitted.
    EXPECT_TRUE(received_letters(inbox).empty());
}

TEST_F(SendingOnPeers, AServerThatSaysNothingIsGivenUpAfterAMinuteAndARefusalComesBackAsItself) {
    // Accepts connections into its backlog and never answers: the TLS
    // handshake waits for ever.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free one. The constructor already listens, so connections
    // succeed although io is never run and nothing is accepted.
    boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    // Expects another password than the kPassword the test signs in with, so this server answers,
    // but with a refusal.
    SmtpServer refusing(cert, inbox, "tls", kLogin, "другой пароль");
    auto account = mail::find_account(state->store(), kAccount);
    ASSERT_TRUE(account.ok());
    mail::Outgoing letter;
    letter.to = "petr@example.org";
    letter.subject = "Приглашение";
    const struct {
        std::uint16_t port;
        std::string error;
    } cases[] = {
        {silent.local_endpoint().port(),
         "IMAP: почтовый сервер letters@example.org не ответил за минуту — письмо не отправлено, "
         "попробуйте ещё раз"},
        {refusing.port(), "SMTP"},
    };
    for (const auto& c : cases) {
        // Both cases use the same account and letter; only the port they connect to changes.
        sending->route.connect_port = c.port;
        auto sent = runtime.block_on(
            letters::send_with_timeout(app, *account, mail::ImapAuth::Password{kPassword}, letter));
        ASSERT_FALSE(sent.ok());
        // "SMTP" is a marker here: the refusal only has to contain it, while the timeout text must
        // match in full. That text has no "SMTP" in it, so a refusal reported as a timeout would
        // fail.
        if (c.error == "SMTP")
            EXPECT_NE(sent.error().text().find("SMTP"), std::string::npos) << sent.error().text();
        else
            EXPECT_EQ(sent.error().text(), c.error);
    }
}

TEST_F(SendingOnPeers, ADueLetterIsSentOnceWhenTwoTicksRaceAndAFailureKeepsTheServersText) {
    make_sent();
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through(smtp);
    const std::int64_t id = queue(letter_json());
    using namespace boost::asio::experimental::awaitable_operators;
    const auto [first, second] =
        runtime.block_on([this]() -> boost::asio::awaitable<std::tuple<std::size_t, std::size_t>> {
            // The && operator runs both ticks together and finishes when both have, giving their
            // two counts as a tuple.
            co_return co_await (letters::send_due_letters(app, *state, sending->now()) &&
                                letters::send_due_letters(app, *state, sending->now()));
        }());
    // Either tick may win the letter, so only the sum is fixed: 1 and 0, or 0 and 1.
    EXPECT_EQ(first + second, 1u);
    shell.wait_for("reminder", 1);
    EXPECT_EQ(received_letters(inbox).size(), 1u);
    EXPECT_EQ(queued(id).status, "sent");
    EXPECT_EQ(queued(id).sent_at, 1'780'000'000);
    EXPECT_EQ(shell.payloads("reminder")[0],
              R"({"body":"Пётр <petr@example.org>","title":"Отложенное письмо отправлено"})");

    // A server that refuses the sign-in: the letter ends "failed" with its words.
    SmtpServer refusing(cert, temp.path(), "starttls", kLogin, "другой пароль");
    send_through(refusing);
    const std::int64_t failing = queue(letter_json());
    // The count is 1 although the sending fails, so it covers letters taken up, not only delivered
    // ones. The letter sent earlier is not taken again.
    EXPECT_EQ(runtime.block_on(letters::send_due_letters(app, *state, sending->now())), 1u);
    // A failure raises a reminder too, the second after the one for the sent letter.
    shell.wait_for("reminder", 2);
    const auto letter = queued(failing);
    EXPECT_EQ(letter.status, "failed");
    ASSERT_TRUE(letter.error.has_value());
    EXPECT_EQ(letter.error->rfind("IMAP: SMTP", 0), 0u) << *letter.error;
    // 535 is the SMTP reply code for a refused sign-in; finding it shows that the server's own
    // answer was stored.
    EXPECT_NE(letter.error->find("535"), std::string::npos) << *letter.error;
    EXPECT_EQ(received_letters(inbox).size(), 1u);
}

TEST_F(SendingOnPeers, SendingNowTakesOnlyTheAskedLetterAndLeavesOthersToTheSender) {
    make_sent();
    SmtpServer smtp(cert, inbox, "starttls", kLogin, kPassword);
    send_through(smtp);
    const std::int64_t asked = queue(letter_json());
    const std::int64_t other = queue(letter_json());
    // Starting from "failed" with a stored error shows that such a letter can still be sent by
    // hand, and that success clears the error.
    ASSERT_TRUE(
        mail::set_scheduled_status(state->store(), asked, "failed", std::string("сеть"), 0).ok());
    EXPECT_EQ(answer("send_scheduled_now", {{"id", asked}}), "null");
    EXPECT_EQ(queued(asked).status, "sent");
    EXPECT_EQ(queued(asked).error, std::nullopt);
    EXPECT_EQ(queued(other).status, "pending") << "claimed on the way, given back";
    EXPECT_EQ(received_letters(inbox).size(), 1u);
    // Already sent: nothing more goes out, and the answer is still null.
    EXPECT_EQ(answer("send_scheduled_now", {{"id", asked}}), "null");
    // An id that is not in the queue is no error: the answer is null, as for a letter already
    // sent.
    EXPECT_EQ(answer("send_scheduled_now", {{"id", 424242}}), "null");
    EXPECT_EQ(received_letters(inbox).size(), 1u);
    // Three notices are expected after the three send_scheduled_now calls above, two of which sent
    // nothing.
    EXPECT_EQ(shell.payloads("proposals-updated").size(), 3u);
}

}  // namespace
}  // namespace vrk::test
