/*
 * Rebuilds the contacts table from the stored letters and the address book. rebuild_contacts()
 * loads the letters in short form, sorts them by date and lets count_letter() add each one to a
 * shared map of tallies keyed by address. Names are gathered apart and settled only after the last
 * letter, then the book's values are laid over the result, and write_contacts() replaces the whole
 * table in one transaction. The order matters: later letters overwrite earlier signatures, and the
 * book overwrites both.
 */
#include "core/mail/contacts/contacts_rebuild.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/book/book_entries.hpp"
#include "core/mail/accounts/accounts_list.hpp"
#include "core/mail/angle_address.hpp"
#include "core/mail/contacts/contact_details.hpp"
#include "core/mail/letters/mail_rows.hpp"
#include "core/persons/user_identity.hpp"
#include "core/store/store.hpp"
#include "core/text/unicode.hpp"

namespace vrk::mail {
namespace {

// A letter as the counting needs it. The body is read only for the signature
// and dropped at once, so a rebuild over every stored letter holds the
// addresses in memory but never all the bodies.
struct CountedLetter {
    bool own = false;
    std::string from_addr;
    std::string display_name;  // of another person's letter, cleaned of quotes
    std::string to_addrs;
    std::string cc_addrs;
    std::int64_t date = 0;
    SignatureDetails signature;  // of another person's letter from a contact address
};

// How often one spelling of a name came with an address, and the date of its newest letter;
// choose_names() compares the two in that order.
struct NameVariant {
    std::int64_t count = 0;
    std::int64_t latest = 0;
};

using NameVariants = std::unordered_map<std::string, std::unordered_map<std::string, NameVariant>>;

// The piece as a contact address, or nothing when it cannot be one.
std::optional<std::string> normalised_address(std::string_view piece, const std::unordered_set<std::string>& own) {
    std::string address = text::to_lower(strip_angle_part(piece));
    // The "@" test also drops the empty pieces and loose words that splitting a recipient list
    // leaves behind. The user's own addresses are never contacts.
    if (address.find('@') == std::string::npos || own.contains(address)) return std::nullopt;
    if (address.starts_with("no-reply") || address.starts_with("noreply") || address.starts_with("mailer-daemon"))
        return std::nullopt;
    return address;
}

std::string display_name_of(std::string_view from_name) {
    // Trimmed before and after the quotes go, because blanks can stand on either side of them: "
    // Anna " within quotes becomes Anna.
    std::string_view name = text::trim(from_name);
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    return std::string(text::trim(name));
}

template <class F>
void for_each_piece(std::string_view list, F&& visit) {
    while (true) {
        const std::size_t comma = list.find(',');
        visit(list.substr(0, comma));
        if (comma == std::string_view::npos) return;
        list.remove_prefix(comma + 1);
    }
}

// A letter of the user's adds to "sent" for each recipient. Another person's letter adds to
// "received" for its sender and to "copied" for everybody in To and Cc.
void count_letter(const CountedLetter& letter, const std::unordered_set<std::string>& own,
                  const std::vector<std::string>& user_names, ContactTallies& tallies, NameVariants& variants) {
    // The member pointer picks the counter to raise, so both kinds of letter share one walk over
    // the recipients.
    auto count_recipients = [&](std::int64_t ContactTally::*counter) {
        auto visit = [&](std::string_view piece) {
            if (auto address = contact_address(piece, own, tallies)) {
                // contact_address() has already made this entry and set its email, so the lookup
                // never creates a blank one.
                ContactTally& tally = tallies[*address];
                ++(tally.*counter);
                tally.last_at = std::max(tally.last_at, letter.date);
            }
        };
        for_each_piece(letter.to_addrs, visit);
        for_each_piece(letter.cc_addrs, visit);
    };
    if (letter.own) {
        count_recipients(&ContactTally::sent);
        return;
    }
    if (auto sender = contact_address(letter.from_addr, own, tallies)) {
        ContactTally& tally = tallies[*sender];
        ++tally.received;
        tally.last_at = std::max(tally.last_at, letter.date);
        const std::string& name = letter.display_name;
        // A shown name with "@" in it is an address repeated, not a name.
        if (!name.empty() && name.find('@') == std::string::npos) {
            const std::string lowered = text::to_lower(name);
            // The user's own names are kept out, so another sender's address is not labelled with
            // them.
            if (std::ranges::find(user_names, lowered) == user_names.end()) {
                NameVariant& variant = variants[*sender][name];
                ++variant.count;
                variant.latest = std::max(variant.latest, letter.date);
            }
        }
        // Letters come oldest first: the newest letter with a title or a phone decides it.
        if (!letter.signature.title.empty()) tally.title = letter.signature.title;
        // Title and phone are tested apart, so they may come from different letters, and an empty
        // value does not wipe an older one.
        if (!letter.signature.phone.empty()) tally.phone = letter.signature.phone;
    }
    // Runs even when the sender was refused: an automatic letter still counts for the other people
    // it went to.
    count_recipients(&ContactTally::copied);
}

// With "Anna" seen 5 times and "Anna K." 3 times, "Anna" wins even if the other is newer. An
// address without any usable name is not in the variants and keeps its tally as it is.
void choose_names(const NameVariants& variants, ContactTallies& tallies) {
    for (const auto& [address, names] : variants) {
        const std::pair<const std::string, NameVariant>* best = nullptr;
        for (const auto& entry : names) {
            if (!best) {
                best = &entry;
                continue;
            }
            const NameVariant& a = entry.second;
            const NameVariant& b = best->second;
            // Equal counts go to the name used last; a full tie to the smaller
            // text, so that a rebuild does not depend on hashing order.
            if (a.count != b.count ? a.count > b.count
                                   : a.latest != b.latest ? a.latest > b.latest : entry.first < best->first)
                best = &entry;
        }
        if (best) tallies[address].name = best->first;
    }
}

// Must come after choose_names(), because a filled book field replaces what was found in the
// letters. An entry whose address occurs in no letter becomes a contact of its own.
void apply_book(const std::vector<book::BookEntry>& entries, const std::unordered_set<std::string>& own,
                ContactTallies& tallies) {
    for (const auto& entry : entries) {
        if (own.contains(entry.email)) continue;
        auto [it, made] = tallies.try_emplace(entry.email);
        ContactTally& tally = it->second;
        // The key alone does not fill the tally, and write_contacts() takes the address from the
        // tally.
        if (made) tally.email = entry.email;
        // A blank book field leaves what the letters gave; values stay as written.
        auto take = [](std::string& field, const std::string& value) {
            if (!text::trim(value).empty()) field = value;
        };
        take(tally.name, entry.name);
        take(tally.phone, entry.phone);
        take(tally.org, entry.org);
        take(tally.title, entry.title);
    }
}

// One statement, prepared once and run for every contact: the access layer
// prepares per call, which would double the cost of a large write.
class ContactInsert {
public:
    explicit ContactInsert(store::Connection& conn) : conn_(conn) {}
    // SQLite accepts a null statement here, so this holds even if prepare() failed. Copying is
    // forbidden because two owners would finalize one statement twice.
    ~ContactInsert() { sqlite3_finalize(stmt_); }
    ContactInsert(const ContactInsert&) = delete;
    ContactInsert& operator=(const ContactInsert&) = delete;

    // Call once, before the first run(); the numbered places match the order in which run() binds.
    Status prepare() {
        static constexpr std::string_view kSql =
            "INSERT INTO contacts (email, name, received, sent, copied, last_at, title, phone, org) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
        const int rc = sqlite3_prepare_v2(conn_.handle(), kSql.data(), static_cast<int>(kSql.size()), &stmt_, nullptr);
        if (rc != SQLITE_OK) return CoreError::storage(conn_.last_error(rc));
        return {};
    }

    Status run(const ContactTally& t, const std::string& org) {
        // A statement that has been stepped must be reset before new values can be bound. On the
        // first run this changes nothing.
        sqlite3_reset(stmt_);
        int i = 0;
        // The index runs through the columns as listed in the INSERT: texts 1 and 2, numbers 3 to
        // 6, texts 7 to 9. Changing the order of one means changing the other.
        for (const std::string* text : {&t.email, &t.name}) bind_text(++i, *text);
        for (std::int64_t n : {t.received, t.sent, t.copied, t.last_at}) sqlite3_bind_int64(stmt_, ++i, n);
        for (const std::string* text : {&t.title, &t.phone, &org}) bind_text(++i, *text);
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_DONE) return CoreError::storage(conn_.last_error(rc));
        return {};
    }

private:
    // The texts outlive the step they are bound for.
    void bind_text(int index, const std::string& text) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, which saves a copy per
        // text. The length is given in bytes, so Cyrillic text is stored whole.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }

    store::Connection& conn_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The delete and all the inserts share one transaction, and the commit is reached only after every
// row went in. The statement is declared after the connection and the transaction, so on each way
// out it is finalized before they are released.
Status write_contacts(store::Store& store, const ContactTallies& tallies) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto tx, store::Transaction::begin(*conn));
    VRK_TRY(conn->execute("DELETE FROM contacts"));
    ContactInsert insert(*conn);
    VRK_TRY(insert.prepare());
    for (const auto& [email, tally] : tallies) {
        // Only the book sets an organisation, so for the others the mail domain stands in; public
        // mail services leave the column empty.
        const std::string org = text::trim(tally.org).empty() ? org_from_domain(tally.email) : tally.org;
        VRK_TRY(insert.run(tally, org));
    }
    return tx.commit();
}

}  // namespace

// Gives the address in lower case and, as a side effect, makes sure that the tallies hold an entry
// for it. An address that is refused leaves the tallies untouched.
std::optional<std::string> contact_address(std::string_view piece, const std::unordered_set<std::string>& own,
                                           ContactTallies& tallies) {
    auto address = normalised_address(piece, own);
    if (!address) return std::nullopt;
    auto [it, made] = tallies.try_emplace(*address);
    if (made) it->second.email = *address;
    return address;
}

Result<std::uint64_t> rebuild_contacts(store::Store& store) {
    VRK_TRY_ASSIGN(const auto accounts, list_accounts(store));
    std::unordered_set<std::string> own;
    // Lowered because every address compared with this set is lowered first.
    for (const auto& account : accounts) own.insert(text::to_lower(account.email));

    std::vector<CountedLetter> letters;
    {
        // The braces give the connection back before the later steps, which ask the store for it
        // again.
        auto conn = store.lock();
        VRK_TRY_ASSIGN(letters, conn->query_rows(ContactSource::kSql, {}, [&](const store::Row& row) {
            ContactSource source = ContactSource::from_row(row);
            CountedLetter letter;
            letter.own = own.contains(text::to_lower(source.from_addr));
            if (!letter.own) {
                letter.display_name = display_name_of(source.from_name);
                // Checked before the body is searched, so automatic senders and bad addresses cost
                // no signature work.
                if (normalised_address(source.from_addr, own))
                    letter.signature = signature_details(source.body_text, letter.display_name);
            }
            // The moves come last, since the sender's address is still read above.
            letter.from_addr = std::move(source.from_addr);
            letter.to_addrs = std::move(source.to_addrs);
            letter.cc_addrs = std::move(source.cc_addrs);
            letter.date = source.date;
            return letter;
        }));
    }

    // Without the identity the user's own names are simply not kept out.
    std::vector<std::string> user_names;
    if (auto identity = persons::user_identity(store))
        for (const auto& name : identity->names) user_names.push_back(text::to_lower(name));

    ContactTallies tallies;
    NameVariants variants;
    // Oldest first; letters of one date keep the table's order.
    std::stable_sort(letters.begin(), letters.end(),
                     [](const CountedLetter& a, const CountedLetter& b) { return a.date < b.date; });
    for (const auto& letter : letters) count_letter(letter, own, user_names, tallies, variants);
    // The counting has copied what it needs, so the letters' texts are freed before the book is
    // read and the table written.
    letters = {};
    choose_names(variants, tallies);

    VRK_TRY_ASSIGN(const auto book_entries, book::list_book_entries(store));
    apply_book(book_entries, own, tallies);

    VRK_TRY(write_contacts(store, tallies));
    // Cleared only after a successful commit; if the write fails, the function has already
    // returned and the cache stays as it was.
    store.correspondents_cache().clear();
    // Equals the number of rows written, contacts known only from the book included.
    return static_cast<std::uint64_t>(tallies.size());
}

// Passes on success or the error and drops the count.
Status rebuild_contacts_at_open(store::Store& store) {
    VRK_TRY(rebuild_contacts(store));
    return {};
}

// The address is lowered to match the form in which contacts from letters are stored. An unknown
// address and a contact without a name both give an empty text, not an error.
Result<std::string> contact_name(store::Store& store, std::string_view email) {
    auto conn = store.lock();
    VRK_TRY_ASSIGN(auto names, conn->query_rows("SELECT name FROM contacts WHERE email = ?1", {text::to_lower(email)},
                                                [](const store::Row& r) { return r.text(0); }));
    return names.empty() ? std::string() : std::move(names.front());
}

}  // namespace vrk::mail
