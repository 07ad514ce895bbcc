// Letter parsing throughput on the letters a synchronisation pass fetches: a
// 200 KB multipart letter with text and HTML alternatives (Cyrillic text in
// quoted-printable and 8-bit UTF-8), an inline image and a PDF attachment;
// and a stranger's 1.6 MB letter whose 1 MB HTML names 4,000 inline images,
// which must not cost more than its size.
#include <benchmark/benchmark.h>

#include <string>

#include "core/mail/parse/letter_parser.hpp"
#include "core/text/base64.hpp"

namespace {

// The target for the whole letter, headers and boundaries included; generated_letter sizes its
// last attachment to fill what the other parts leave of it.
constexpr std::size_t kLetterBytes = 200 * 1024;

// Every line, the last included, ends in CRLF, so a caller can append the next boundary directly.
// 57 content bytes make one full line of 76 characters, 78 bytes with its line end.
std::string wrapped_base64(std::size_t bytes, unsigned seed) {
    std::string content(bytes, '\0');
    // The shifted index changes the pattern every 128 bytes; without it the content would repeat
    // every 256.
    for (std::size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>((i * 131 + seed) ^ (i >> 7));
    const std::string encoded = vrk::text::base64_encode(content);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

// Windows Cyrillic text as quoted-printable, in lines of at most 76 characters.
std::string quoted_printable_text(std::size_t bytes) {
    static const char* const kWords[] = {"=CF=F0=E8=E2=E5=F2", "=E4=EE=E3=EE=E2=EE=F0", "=F1=F7=B8=F2", "2025",
                                         "=EF=EE=F1=F2=E0=E2=EA=E0", "=E2=F1=F2=F0=E5=F7=E0"};
    std::string out;
    std::size_t line = 0;
    // The size is checked before a word is added, so the text can pass the wanted size by one word
    // and its soft break.
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        const std::string word = std::string(kWords[i % 6]) + " ";
        // The word's trailing space is counted, and the limit leaves room for the "=" of the soft
        // break. The first four words take 19 + 22 + 13 + 5 = 59 characters; the fifth, 25 long,
        // would make 84, so it starts a new line. Breaking only between words keeps each =XX
        // escape whole.
        if (line + word.size() > 74) {
            out += "=\r\n";
            line = 0;
        }
        out += word;
        line += word.size();
    }
    return out;
}

// The image address at the start matches the Content-ID of the PNG part in generated_letter, so
// the parser has a real reference to resolve.
std::string html_body(std::size_t bytes) {
    std::string out = "<html><body><img src=\"cid:logo@vrk\">";
    while (out.size() < bytes)
        out += "<p>Добрый день! Прошу согласовать <b>договор поставки</b> до 15 марта.<br>"
               "С уважением, отдел закупок.</p>\r\n";
    return out + "</body></html>";
}

// The parts nest as mixed(related(alternative(text, HTML), PNG), PDF). Each inner boundary has to
// be closed before the next part of the outer level begins.
std::string generated_letter() {
    std::string letter =
        "From: =?utf-8?B?0J7RgtC00LXQuyDQt9Cw0LrRg9C/0L7Qug==?= <zakupki@example.ru>\r\n"
        "To: Иван <ivan@example.ru>, anna@example.ru\r\n"
        "Cc: boss@example.ru\r\n"
        "Subject: =?utf-8?B?0JTQvtCz0L7QstC+0YAg0L/QvtGB0YLQsNCy0LrQuA==?=\r\n"
        "Date: Tue, 1 Jul 2025 10:00:00 +0300\r\n"
        "Message-ID: <bench-1@example.ru>\r\n"
        "In-Reply-To: <bench-0@example.ru>\r\n"
        "References: <bench-00@example.ru> <bench-0@example.ru>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
        "--alt\r\nContent-Type: text/plain; charset=windows-1251\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    letter += quoted_printable_text(40 * 1024);
    letter += "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    letter += html_body(60 * 1024);
    letter += "\r\n--alt--\r\n--rel\r\nContent-Type: image/png\r\nContent-ID: <logo@vrk>\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n";
    letter += wrapped_base64(20 * 1024, 7);
    letter += "--rel--\r\n--outer\r\nContent-Type: application/pdf; name=\"dogovor.pdf\"\r\n"
              "Content-Disposition: attachment; filename=\"dogovor.pdf\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n";
    // The 16 bytes cover the closing outer boundary, which takes 11. The parts so far must stay
    // below kLetterBytes, or the unsigned subtraction in the next statement would wrap to a huge
    // size.
    const std::size_t so_far = letter.size() + 16;
    // Undoes the growth of wrapped_base64: 76 of every 78 bytes are characters, and four
    // characters carry three bytes. Room for 78,000 bytes gives 58,500, then 57,000 bytes of
    // content, which encode to 1,000 lines of 78.
    letter += wrapped_base64((kLetterBytes - so_far) * 3 / 4 * 76 / 78, 11);
    letter += "--outer--\r\n";
    return letter;
}

// The caller builds the letter before the loop starts, so only parsing is timed.
void parse_repeatedly(benchmark::State& state, const std::string& letter) {
    for (auto _ : state) {
        auto parsed = vrk::mail::parse_letter(1, letter, false, 0, static_cast<std::int64_t>(letter.size()), true);
        if (!parsed) state.SkipWithError(parsed.error().text().c_str());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * letter.size()));
    state.counters["letter_bytes"] = static_cast<double>(letter.size());
}

void ParseMultipartLetter(benchmark::State& state) { parse_repeatedly(state, generated_letter()); }

// 256 bytes of HTML per image spread evenly around the cid: addresses, each
// image its own small part of multipart/related: 4,000 images make 1 MB of HTML.
std::string many_images_letter(int images) {
    const std::size_t html_bytes = 256 * static_cast<std::size_t>(images);
    const std::string filler = "<td class=\"cell\" style=\"color:#333\">Прайс-лист, позиция</td>\r\n";
    std::string html = "<html><body>";
    for (int i = 0; i < images; ++i) {
        // The goal grows by 256 bytes per image and is compared with the whole length so far, so
        // what one filler or image tag overshoots is taken off the next stretch instead of adding
        // up.
        const std::size_t goal = html_bytes * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(images);
        while (html.size() < goal) html += filler;
        // The number ties this address to the Content-ID written for the same image in the loop
        // below; both must be spelled alike.
        html += "<img src=\"cid:image" + std::to_string(i) + "@vrk\">";
    }
    html += "</body></html>";
    std::string letter =
        "From: shop@example.com\r\nTo: ivan@example.ru\r\nSubject: price\r\n"
        "Date: Tue, 1 Jul 2025 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    letter += html;
    for (int i = 0; i < images; ++i) {
        letter += "\r\n--rel\r\nContent-Type: image/gif\r\nContent-ID: <image" + std::to_string(i) +
                  "@vrk>\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // 48 bytes encode to 64 characters, a single line. The image number is the seed, so
        // neighbouring images differ in content.
        letter += wrapped_base64(48, static_cast<unsigned>(i));
    }
    return letter + "--rel--\r\n";
}

void ParseLetterWithManyInlineImages(benchmark::State& state) {
    parse_repeatedly(state, many_images_letter(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(ParseMultipartLetter)->Unit(benchmark::kMicrosecond);
// Time per image should stay flat from 1,000 to 4,000 images.
BENCHMARK(ParseLetterWithManyInlineImages)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
