// The plain text of a presentation (pptx) for a prompt: each slide under its
// heading "Слайд N", in slide-number order, one line per text paragraph.
// Lines are not yet trimmed; notes, layouts and masters are not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/zip_archive.hpp"

namespace vrk::documents {

// Only so many slides are read: the text is cut far shorter anyway, and a
// hostile archive may list any number of them.
inline constexpr std::size_t kMaxSlides = 200;

struct SlideEntry {
    std::uint64_t number = 0;  // from the entry name: slide07.xml is 7
    std::string name;
    bool operator==(const SlideEntry&) const = default;
};

// The entries named "ppt/slides/slide{number}.xml", in central-directory order;
// the number is decimal digits after an optional "+", within 64 bits. Other
// entries, the slides' relationship parts among them, are passed over.
std::vector<SlideEntry> pptx_slide_entries(const ZipArchive& archive);

// None when the bytes are no zip archive or a slide entry cannot be opened. A
// slide whose text cannot be read or is not UTF-8 is left out with its heading.
std::optional<std::string> pptx_text(std::string_view bytes);

}  // namespace vrk::documents
