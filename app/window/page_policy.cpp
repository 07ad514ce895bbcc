/*
 * Rewrites a page and its content security policy together. Nonce placeholders in the page become
 * random numbers, and the same numbers join the policy's script and style directives along with
 * the given hashes. The policy is split into directives, extended and written back in its original
 * order. Since the page is changed in place, the returned policy fits only the page text produced
 * by the same call.
 */
#include "app/window/page_policy.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core/text/base64.hpp"

namespace vrk::window {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    // The bound is inclusive so that the text after the last semicolon is handled too: "a b; c;"
    // has three parts, and the empty third one is dropped for lack of a name.
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::string_view part = policy.substr(start, end - start);
        Directive directive;
        std::size_t at = 0;
        while (at < part.size()) {
            while (at < part.size() && (part[at] == ' ' || part[at] == '\t' || part[at] == '\n')) ++at;
            std::size_t word_end = at;
            while (word_end < part.size() && part[word_end] != ' ' && part[word_end] != '\t' && part[word_end] != '\n')
                ++word_end;
            if (word_end > at) {
                std::string word(part.substr(at, word_end - at));
                // The first word names the directive and the rest are its sources, so "img-src
                // 'self' data:" yields two sources.
                if (directive.name.empty()) directive.name = std::move(word);
                else directive.sources.push_back(std::move(word));
            }
            at = word_end;
        }
        if (!directive.name.empty()) directives.push_back(std::move(directive));
        start = end + 1;
    }
    return directives;
}

std::string fresh_nonce() {
    std::uint64_t n = 0;
    // A failure throws, because going on would use the predictable nonce 0. The decimal form has
    // only digits, so it needs no escaping in the page or the policy.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1)
        throw std::runtime_error("no random bytes for a page nonce");
    return std::to_string(n);
}

// Every placeholder gets a nonce of its own; the nonces in order of appearance.
std::vector<std::string> replace_placeholders(std::string& page, std::string_view placeholder) {
    std::vector<std::string> nonces;
    std::size_t at = 0;
    while ((at = page.find(placeholder, at)) != std::string::npos) {
        nonces.push_back(fresh_nonce());
        page.replace(at, placeholder.size(), nonces.back());
        // The search resumes after the inserted digits, so replaced text is not scanned again.
        at += nonces.back().size();
    }
    return nonces;
}

void add_sources(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
                 const std::vector<std::string>& hashes) {
    // With nothing to add, the directive stays as it was and does not gain 'self' below.
    if (nonces.empty() && hashes.empty()) return;
    // A policy without the directive leaves it to default-src; adding one here
    // would narrow what the policy's author allowed.
    auto directive = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
    if (directive == directives.end()) return;
    auto& sources = directive->sources;
    if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
    // Nonces are bare numbers and get their quotes and prefix here, while hashes must arrive
    // complete, in the form sha256_source returns.
    for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
    sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

std::string sha256_source(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The digest covers the exact bytes, so even a changed space in the script gives another
    // source. Base64 is applied to the raw digest, not to its hexadecimal form.
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return "'sha256-" + text::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::string adapt_policy(std::string_view policy, const std::vector<PageHash>& hashes, std::string& page) {
    auto directives = parse_policy(policy);
    std::vector<std::string> script_hashes;
    std::vector<std::string> style_hashes;
    for (const auto& hash : hashes)
        (hash.kind == PageHash::Kind::Script ? script_hashes : style_hashes).push_back(hash.source);
    // The placeholders are replaced while the arguments are evaluated, so the page gets its
    // numbers even when the policy has no such directive and add_sources changes nothing.
    add_sources(directives, "script-src", replace_placeholders(page, kScriptNoncePlaceholder), script_hashes);
    add_sources(directives, "style-src", replace_placeholders(page, kStyleNoncePlaceholder), style_hashes);

    std::string text;
    for (const auto& directive : directives) {
        if (!text.empty()) text += "; ";
        text += directive.name;
        for (const auto& source : directive.sources) text += ' ' + source;
    }
    return text;
}

}  // namespace vrk::window
