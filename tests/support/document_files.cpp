/*
 * Builds small documents in memory and returns them as byte strings, with two helpers for checking
 * results. The docx builders wrap their body in docx_document_xml and pack it with zip_package,
 * which uses libzip; the PDF is put together by hand, with its offsets computed on the way.
 * Failures while packing throw, whereas zip_entry reports them in the returned text.
 */
#include "tests/support/document_files.hpp"

#include <zip.h>

#include <cstdio>
#include <stdexcept>

#include "core/documents/zip_archive.hpp"

namespace vrk::test {

std::string zip_package(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip: no buffer");
    // The archive takes over one reference to the buffer and zip_close releases it. This second
    // one keeps the finished bytes readable afterwards.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip: cannot open");
    for (const auto& [name, content] : entries) {
        // The 0 tells libzip not to free the content. It is not copied either, so the entries must
        // stay alive until zip_close.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!data || zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("zip: cannot add " + name);
    }
    // The entries are compressed and written here; the calls before only registered them.
    if (zip_close(archive) != 0) throw std::runtime_error("zip: cannot write");
    std::string bytes;
    if (zip_source_open(buffer) != 0) throw std::runtime_error("zip: cannot read back");
    char chunk[4096];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(buffer);
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

std::string zip_entry(const std::string& archive, const std::string& name) {
    auto zip = documents::ZipArchive::open(archive);
    if (!zip) return "(no archive)";
    return zip->read(name).value_or("(no entry)");
}

// The search resumes one character after each hit, so "aa" stands twice in "aaa". An empty `what`
// matches at each position and at the end: 4 for "abc".
std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The body goes in unescaped and must be well-formed. Only the prefix w is declared here, so other
// prefixes need their own declaration inside the body.
std::string docx_document_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document "
           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "<w:sectPr/></w:body></w:document>";
}

std::string docx_with_body(const std::string& body) {
    return zip_package({{"word/document.xml", docx_document_xml(body)}});
}

std::string docx_with_paragraphs(const std::vector<std::string>& paragraphs) {
    std::string body;
    for (const auto& paragraph : paragraphs) {
        std::string escaped;
        // Going byte by byte is fine for UTF-8, whose multi-byte characters contain none of these
        // three. "a<b & c" becomes "a&lt;b &amp; c".
        for (char c : paragraph) {
            if (c == '&')
                escaped += "&amp;";
            else if (c == '<')
                escaped += "&lt;";
            else if (c == '>')
                escaped += "&gt;";
            else
                escaped += c;
        }
        // Without xml:space="preserve", readers may drop blanks at the start and end of the text.
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r></w:p>";
    }
    return zip_package(
        {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", docx_document_xml(body)}});
}

// Lines go into PDF string literals as they are, so they must not contain a backslash or an
// unbalanced parenthesis.
std::string pdf_with_lines(const std::vector<std::string>& lines) {
    std::string content;
    if (lines.empty()) {
        content = "0.5 g 72 600 200 100 re f";
    } else {
        content = "BT /F1 12 Tf 72 720 Td";
        // Td moves relative to the start of the previous line: baselines lie at 720, 704, 688 and
        // so on, and the 46th line would reach the bottom edge at 0.
        for (std::size_t i = 0; i < lines.size(); ++i)
            content += (i ? " 0 -16 Td (" : " (") + lines[i] + ") Tj";
        content += " ET";
    }
    // The position in this list fixes the object number, index 0 being object 1. References such
    // as "4 0 R" rely on that, so a new object belongs at the end.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its "N 0 obj". The first is 9, the
        // length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count includes the free entry 0, so five objects give 6. Each entry must be exactly 20
    // bytes, blank and line end included, because readers compute its position.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace vrk::test
