// The attached files of a letter on a real Dovecot read into a model prompt:
// the streaming writer's summary fetches the letter's source from the server
// once, and the document's text, not the picture's, reaches the request.
#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "tests/gateway/gateway_bed.hpp"
#include "tests/letters/letters_fixture.hpp"
#include "tests/support/document_files.hpp"

namespace vrk::test {
namespace {

// The method and path under which the fake provider is scripted and its requests are looked up.
// The path follows from the "/v1" in the base_url given below.
const std::string kChat = "POST /v1/chat/completions";

// Builds one MIME part. The delimiter "--b" has to match the boundary declared in the letter's
// header, and the caller adds the closing "--b--" after the last part.
std::string attached(const std::string& name, const std::string& type, const std::string& bytes) {
    std::string part = "--b\r\nContent-Type: " + type +
                       "\r\nContent-Disposition: attachment; filename=\"" + name +
                       "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::string encoded = text::base64_encode(std::string_view(bytes));
    // MIME limits base64 lines to 76 characters, so 100 encoded characters become lines of 76 and
    // 24. The final CRLF also puts the next delimiter at the start of a line, without which it
    // would not be recognised.
    for (std::size_t at = 0; at < encoded.size(); at += 76) part += encoded.substr(at, 76) + "\r\n";
    return part;
}

class AttachmentTextsOnDovecot : public LettersOnDovecot {
  protected:
    // Makes the fake provider the default and only entry, so a writer command sends its request
    // there. The address is read from the bed when the reader is called, not when it is
    // registered.
    AttachmentTextsOnDovecot() {
        state->models().use_provider_reader([this]() -> Result<gateway::Providers> {
            gateway::Providers list;
            gateway::OpenAiCompatible api{
                .base_url = bed.fake.origin() + "/v1", .api_key = "k", .model = "m"};
            list.items = {gateway::ProviderEntry{"p1", "Свой", gateway::GatewayConfig{api, {}}}};
            list.default_id = "p1";
            return list;
        });
    }

    GatewayBed bed;
};

TEST_F(AttachmentTextsOnDovecot, ASummaryCarriesTheTextOfTheAttachedDocument) {
    append("INBOX",
           "From: Anna <anna@client.example>\r\nTo: letters@example.org\r\nSubject: Договор\r\n"
           "Date: Thu, 05 Mar 2026 10:00:00 +0000\r\nMessage-ID: "
           "<contract-1@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nДоговор во вложении.\r\n" +
               attached("Договор.docx",
                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                        docx_with_paragraphs({"Сумма договора: 250 000 рублей", "Срок: 30 дней"})) +
               attached("photo.png", "image/png", "\x89PNG\r\n\x1a\n") + "--b--\r\n");
    sync();
    const auto id = letter_id("contract-1@example.org");
    // Taken after the synchronisation, which signs in by itself, so that the later comparison
    // counts only what the summary adds.
    const int synced = sign_ins;

    // The reply has to be scripted before the command runs: one chunk of text, then the marker
    // that ends the stream.
    bed.fake.script(kChat, {event_stream({openai_chunk({{"content", "Кратко"}}), kOpenAiDone})});
    const std::string answered = answer("writer_stream", {{"requestId", "r1"},
                                                          {"messageIds", {id}},
                                                          {"task", "summary"},
                                                          {"instruction", ""},
                                                          {"selection", ""},
                                                          {"draft", ""}});
    ASSERT_FALSE(answered.starts_with("error: ")) << answered;
    // One sign-in covers the whole summary, although the letter carries two attachments.
    EXPECT_EQ(sign_ins, synced + 1);

    // at(0) is the first request the provider received, and the second of its messages carries the
    // letter and the attached text.
    const auto sent = json::Value::parse(bed.fake.requests_to(kChat).at(0).body);
    const std::string prompt = sent["messages"][1]["content"].get<std::string>();
    EXPECT_NE(prompt.find("Договор во вложении."), std::string::npos) << prompt;
    // Matching the end of the prompt proves more than finding the text would: the document's
    // paragraphs are each on their own line under a heading with the letter's number and the file
    // name, and nothing follows them. The picture comes later in the letter, so any text for it
    // would break this match.
    EXPECT_TRUE(
        prompt.ends_with("--- Вложение к письму [1]: Договор.docx ---\nСумма договора: 250 000 "
                         "рублей\nСрок: 30 дней\n\n"))
        << prompt;
    // The picture is left out entirely, without even a heading that names it.
    EXPECT_EQ(prompt.find("photo.png"), std::string::npos);
}

}  // namespace
}  // namespace vrk::test
