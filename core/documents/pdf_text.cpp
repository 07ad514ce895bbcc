#include "core/documents/pdf_text.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

namespace vrk::documents {
namespace {

// The library writes every complaint about a damaged file to standard error;
// a sender's broken attachment is no news for the log.
void quiet(const std::string&, void*) {}

}  // namespace

std::optional<std::string> pdf_text(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    // The library keeps process-wide settings and caches that it does not
    // guard everywhere; one document at a time is read.
    static std::mutex reading;
    const std::lock_guard lock(reading);
    static const bool silenced = (poppler::set_debug_error_function(quiet, nullptr), true);
    (void)silenced;
    try {
        const std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
        if (!document || document->is_locked()) return std::nullopt;
        std::string out;
        for (int i = 0; i < document->pages(); ++i) {
            const std::unique_ptr<poppler::page> page(document->create_page(i));
            if (!page) continue;
            const poppler::byte_array utf8 = page->text().to_utf8();
            out.append(utf8.begin(), utf8.end());
            out += '\n';
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vrk::documents
