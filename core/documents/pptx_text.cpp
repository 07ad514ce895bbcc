/*
 * Picks the slide parts out of a zip archive by entry name, sorts them by number and joins their
 * text under headings. pptx_text drives the work: pptx_slide_entries supplies the slides, and
 * slide_body_text runs each one's XML through scan_tags.
 */
#include "core/documents/pptx_text.hpp"

#include <algorithm>
#include <charconv>

#include "core/documents/tag_scan.hpp"
#include "core/text/xml_entities.hpp"

namespace vrk::documents {
namespace {

constexpr std::string_view kSlidePrefix = "ppt/slides/slide";
constexpr std::string_view kSlideSuffix = ".xml";

std::optional<std::uint64_t> slide_number(std::string_view name) {
    if (!name.starts_with(kSlidePrefix) || !name.ends_with(kSlideSuffix)) return std::nullopt;
    // The prefix contains no ".", so prefix and suffix cannot overlap and the subtraction cannot
    // wrap; "ppt/slides/slide.xml" merely leaves no digits and is refused below.
    std::string_view digits =
        name.substr(kSlidePrefix.size(), name.size() - kSlidePrefix.size() - kSlideSuffix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

std::string slide_body_text(std::string_view slide_xml) {
    std::string out;
    // Answering an end tag makes scan_tags hand over the text up to it. The scan resumes at that
    // end tag, which comes back here as "/a:t" and is ignored.
    auto at_tag = [&out](std::string_view tag) -> TextEnd {
        if (tag == "a:t") return "</a:t>";
        if (tag == "/a:p") out += '\n';
        return std::nullopt;
    };
    // Entities are decoded only after the text has been cut out, so an escaped "<" is never taken
    // for a tag.
    scan_tags(slide_xml, at_tag,
              [&out](std::string_view text) { out += text::xml_unescape(text); });
    return out;
}

}  // namespace

std::vector<SlideEntry> pptx_slide_entries(const ZipArchive& archive) {
    std::vector<SlideEntry> entries;
    for (auto& name : archive.entry_names())
        if (const auto number = slide_number(name)) entries.push_back({*number, std::move(name)});
    return entries;
}

std::optional<std::string> pptx_text(std::string_view bytes) {
    const auto archive = ZipArchive::open(bytes);
    if (!archive) return std::nullopt;
    auto slides = pptx_slide_entries(*archive);
    // Numeric order puts slide2 before slide10. slide7.xml and slide07.xml share a number, so the
    // name decides and the result does not depend on the archive's order.
    std::ranges::sort(slides, [](const SlideEntry& a, const SlideEntry& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    // The cut must follow the sort, so that the lowest-numbered slides are the ones kept.
    if (slides.size() > kMaxSlides) slides.resize(kMaxSlides);
    std::string out;
    for (const auto& slide : slides) {
        bool opened = false;
        const auto xml = archive->read_text(slide.name, &opened);
        if (!opened) return std::nullopt;
        if (!xml) continue;
        out += "Слайд " + std::to_string(slide.number) + "\n" + slide_body_text(*xml);
    }
    return out;
}

}  // namespace vrk::documents
