// Fuzzes the letter parser: any bytes as a letter's source. A refusal must be
// the parse kind; a letter must come out with every text valid UTF-8, the
// caller's values copied, a class the store knows, an attachment list that its
// stored JSON form gives back unchanged, and the same attachments, in the same
// order and of the same sizes, as extract_attachments finds.
#include <string>
#include <string_view>

#include "core/mail/parse/letter_class.hpp"
#include "core/mail/parse/letter_parser.hpp"
#include "core/text/unicode.hpp"
#include "fuzz/fuzz_target.hpp"

namespace vrk::fuzz {
namespace {

using mail::AttachmentInfo;

constexpr std::uint32_t kUid = 4242;
constexpr std::int64_t kFallbackDate = 1'700'000'000;

// Returns the first broken field by name, or nothing. The table holds pointers to the letter's
// strings, so long bodies are not copied just to be checked.
Finding check_texts(const mail::ParsedLetter& letter) {
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"from_name", &letter.from_name}, {"from_addr", &letter.from_addr}, {"to_addrs", &letter.to_addrs},
        {"cc_addrs", &letter.cc_addrs},   {"subject", &letter.subject},     {"body_text", &letter.body_text},
    };
    for (const auto& [name, value] : texts)
        if (!text::is_valid_utf8(*value)) return std::string(name) + " is not valid UTF-8";
    for (const auto& ref : letter.refs)
        if (!text::is_valid_utf8(ref)) return "a reference is not valid UTF-8";
    // The optional fields may be absent without breaking the rule; only a value that is present is
    // checked.
    if (letter.message_id && !text::is_valid_utf8(*letter.message_id)) return "message_id is not valid UTF-8";
    if (letter.body_html && !text::is_valid_utf8(*letter.body_html)) return "body_html is not valid UTF-8";
    if (letter.ics && !text::is_valid_utf8(*letter.ics)) return "ics is not valid UTF-8";
    for (const auto& attachment : letter.attachments)
        if (!text::is_valid_utf8(attachment.name) || !text::is_valid_utf8(attachment.mime))
            return "an attachment's name or type is not valid UTF-8";
    return std::nullopt;
}

// Checks two separate rules. The list must survive its own JSON form, and a second walk over the
// same raw bytes by extract_attachments must agree with what parse_letter reported. The list alone
// is compared in the first, names, types and sizes in the second.
Finding check_attachments(std::string_view raw, const std::vector<AttachmentInfo>& infos) {
    auto stored = AttachmentInfo::list_from_json(AttachmentInfo::list_to_json(infos));
    if (!stored) return "the stored attachment list is unreadable: " + stored.error().detail();
    if (*stored != infos) return "the stored attachment list reads back changed";

    auto files = mail::extract_attachments(raw);
    if (!files) return "extract_attachments refuses a letter parse_letter read";
    // The counts are compared before the loop because it indexes both lists with one i: with two
    // files against three infos, (*files)[2] would lie past the end.
    if (files->size() != infos.size())
        return "extract_attachments finds " + std::to_string(files->size()) + " attachments, parse_letter " +
               std::to_string(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const auto& file = (*files)[i];
        if (file.name != infos[i].name || file.mime != infos[i].mime)
            return "attachment " + std::to_string(i) + " is named or typed differently by extract_attachments";
        // A recorded size of 0 skips this comparison, so such an attachment passes with any number
        // of bytes; a recorded 10 against 12 extracted bytes is a finding.
        if (infos[i].size != 0 && static_cast<std::int64_t>(file.bytes.size()) != infos[i].size)
            return "attachment " + std::to_string(i) + " has another size in extract_attachments";
    }
    return std::nullopt;
}

}  // namespace

// A refusal is dealt with first, since the letter can be dereferenced only after a successful
// parse. The cheap field checks then come before check_attachments, which reads the bytes a second
// time.
Finding letter_parser(std::string_view bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    auto letter = mail::parse_letter(kUid, bytes, true, kFallbackDate, size, true);
    if (!letter) {
        if (letter.error().kind() != CoreError::Kind::Parse) return "parse_letter failed with a kind other than Parse";
        // The two readers must agree on refusals too: bytes that parse_letter rejects may not
        // yield attachments. The opposite case, a letter read by parse_letter but refused by
        // extract_attachments, is caught in check_attachments.
        if (mail::extract_attachments(bytes)) return "extract_attachments reads a letter parse_letter refuses";
        return std::nullopt;
    }
    // Both flags go in as true and size is the real length of the input, so a false flag or
    // another number here means the value was lost on the way.
    if (letter->uid != kUid || letter->size != size || !letter->seen || !letter->full_loaded)
        return "the caller's uid, size or flags were not copied";
    if (letter->letter_class != mail::kClassPerson && letter->letter_class != mail::kClassNotification &&
        letter->letter_class != mail::kClassNewsletter)
        return "unknown letter class \"" + letter->letter_class + "\"";
    if (Finding finding = check_texts(*letter)) return finding;
    return check_attachments(bytes, letter->attachments);
}

}  // namespace vrk::fuzz
