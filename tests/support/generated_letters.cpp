/*
 * Builds letters whose sizes follow a fixed mix and loads them into a test server's inbox over
 * IMAP. `fill_inbox` owns the random generator and hands it to `generated_letter` for one letter
 * after another, so each letter depends on all the draws before it. Changing the number or order
 * of draws anywhere changes every letter that follows.
 */
#include "tests/support/generated_letters.hpp"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <stdexcept>

#include "core/mail/imap/connect.hpp"
#include "core/net/trust_roots.hpp"
#include "core/text/base64.hpp"
#include "tests/imap/run_async.hpp"

namespace vrk::test {
namespace {

constexpr std::size_t kLettersPerAppend = 100;

// Letter sizes as a manager's inbox has them.
std::size_t realistic_size(std::mt19937& random) {
    // The upper bound is left out: pick(3000, 12000) gives 3000 to 11999.
    const auto pick = [&](std::size_t low, std::size_t high) { return low + random() % (high - low); };
    // Out of 100 letters, about 55 are short, 30 middling, 12 large and 3 very large.
    const unsigned kind = random() % 100;
    if (kind < 55) return pick(3000, 12000);
    if (kind < 85) return pick(15000, 60000);
    if (kind < 97) return pick(100000, 400000);
    return pick(500000, 2000000);
}

}  // namespace

// The index alone decides the headers: letter 120 comes from sender 23 (120 % 97) and is dated
// 10:30 (10 + 120 % 50). The size is a target for the content, and the finished letter comes out
// somewhat longer.
std::string generated_letter(std::size_t index, std::mt19937& random) {
    const std::size_t size = realistic_size(random);
    std::string letter = "From: Отправитель " + std::to_string(index % 97) + " <sender" + std::to_string(index % 97) +
                         "@firma.example>\r\nTo: bench@example.org\r\nSubject: Письмо номер " + std::to_string(index) +
                         "\r\nDate: Mon, 03 Mar 2025 10:" + std::to_string(10 + index % 50) +
                         ":00 +0300\r\nMessage-ID: <bench-" + std::to_string(index) +
                         "@firma.example>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    const std::string sentence = "Добрый день! Направляю материалы по договору и прошу подтвердить сроки поставки. ";
    std::string text;
    const std::size_t text_size = std::min<std::size_t>(size, 8000);
    while (text.size() < text_size) text += sentence;
    letter += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n";
    // The smallest size class ends below this limit, so it never has an attachment. The others
    // start at 15000, well above the 8000 or so bytes of text written by now, so the subtraction
    // below cannot wrap around.
    if (size > 12000) {
        // The rest is an attachment, as base64 of bytes that do not compress.
        std::string bytes((size - letter.size()) * 3 / 4, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string encoded = text::base64_encode(bytes);
        letter += "--b1\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n\r\n";
        // MIME allows base64 lines of at most 76 characters; the last one may be shorter.
        for (std::size_t at = 0; at < encoded.size(); at += 76) letter += encoded.substr(at, 76) + "\r\n";
    }
    letter += "--b1--\r\n";
    return letter;
}

std::size_t fill_inbox(const DovecotServer& server, const std::string& login, const std::string& password,
                       std::size_t count) {
    // Comes before connecting, as the TLS handshake checks the server's certificate against the
    // trusted roots.
    if (!net::add_test_trust_anchor(server.ca_pem())) throw std::runtime_error("the test CA cannot be trusted");
    boost::asio::io_context io;
    auto session = run_async(io, mail::imap_connect("127.0.0.1", server.port(), login,
                                                    mail::ImapAuth(mail::ImapAuth::Password{password})));
    if (!session) throw std::runtime_error(session.error().text());
    std::mt19937 random(42);
    std::size_t bytes = 0;
    // With a count of 250 this sends 100, 100 and 50 letters. When a batch is refused, those
    // before it are already in the inbox.
    for (std::size_t first = 0; first < count; first += kLettersPerAppend) {
        mail::imap::Command append("APPEND");
        append.string("INBOX");
        for (std::size_t i = first; i < std::min(count, first + kLettersPerAppend); ++i) {
            std::string letter = generated_letter(i, random);
            // Counted before the letter is moved into the command.
            bytes += letter.size();
            append.literal(std::move(letter));
        }
        auto appended = run_async(io, session->client().run(append));
        if (!appended) throw std::runtime_error(appended.failure().text());
    }
    return bytes;
}

}  // namespace vrk::test
