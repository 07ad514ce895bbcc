#include "core/store/index_words.hpp"

#include <sqlite3.h>

#include <climits>
#include <new>

#include "core/store/sqlite_library.hpp"

namespace vrk::store {
namespace {

// The splitter the letters' index declares, by SQLite's name, and its options
// as the schema writes them. Only tables declared with exactly these take
// words split ahead; any other use of the splitter splits as it always did.
constexpr const char* kSplitterName = "unicode61";
constexpr const char* kSplitterArgs[] = {"remove_diacritics", "2"};
constexpr int kSplitterArgCount = 2;

// The scope whose splits the index takes on this thread, if any.
thread_local const PresplitWords* active_splits = nullptr;

fts5_api* fts5_of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api && api->iVersion >= 2 ? api : nullptr;
}

bool index_options(const char** args, int count) {
    return count == kSplitterArgCount && sqlite3_stricmp(args[0], kSplitterArgs[0]) == 0 &&
           std::string_view(args[1]) == kSplitterArgs[1];
}

// SQLite's own splitter, taken from a private connection that lives as long
// as the process: its functions and context are the library's, shared by all
// threads, and each thread makes its own instance.
struct LibrarySplitter {
    fts5_tokenizer calls{};
    void* context = nullptr;
    bool ready = false;
};

const LibrarySplitter& library_splitter() {
    static const LibrarySplitter splitter = [] {
        LibrarySplitter out;
        prepare_sqlite_library();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return out;
        }
        fts5_api* api = fts5_of(db);
        out.ready = api && api->xFindTokenizer(api, kSplitterName, &out.context, &out.calls) == SQLITE_OK;
        // The connection stays open: the context found belongs to it.
        return out;
    }();
    return splitter;
}

struct ThreadSplitter {
    Fts5Tokenizer* instance = nullptr;
    ThreadSplitter() {
        const auto& lib = library_splitter();
        if (!lib.ready) return;
        const char* args[] = {kSplitterArgs[0], kSplitterArgs[1]};
        if (lib.calls.xCreate(lib.context, args, kSplitterArgCount, &instance) != SQLITE_OK) instance = nullptr;
    }
    ~ThreadSplitter() {
        if (instance) library_splitter().calls.xDelete(instance);
    }
};

int keep_word(void* out, int flags, const char* word, int size, int start, int end) {
    auto& split = *static_cast<SplitWords*>(out);
    split.bytes.append(word, static_cast<std::size_t>(size));
    split.words.push_back({static_cast<std::uint32_t>(size), start, end, flags});
    return SQLITE_OK;
}

// What a connection's "unicode61" becomes: SQLite's own, unless a text being
// indexed on this thread was split ahead.
struct Replacement {
    fts5_tokenizer own{};
    void* own_context = nullptr;
};

struct Instance {
    Fts5Tokenizer* own = nullptr;
    const Replacement* replacement = nullptr;
    bool index_options = false;
};

int create_instance(void* context, const char** args, int count, Fts5Tokenizer** out) {
    const auto* replacement = static_cast<const Replacement*>(context);
    Fts5Tokenizer* own = nullptr;
    if (const int rc = replacement->own.xCreate(replacement->own_context, args, count, &own); rc != SQLITE_OK)
        return rc;
    auto* instance = new (std::nothrow) Instance{own, replacement, index_options(args, count)};
    if (!instance) {
        replacement->own.xDelete(own);
        return SQLITE_NOMEM;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(instance);
    return SQLITE_OK;
}

void delete_instance(Fts5Tokenizer* tokenizer) {
    auto* instance = reinterpret_cast<Instance*>(tokenizer);
    instance->replacement->own.xDelete(instance->own);
    delete instance;
}

int split_text(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size,
               int (*take)(void*, int, const char*, int, int, int)) {
    const auto* instance = reinterpret_cast<const Instance*>(tokenizer);
    // Queries and highlighting split their own texts; only stored documents
    // are split ahead.
    if (instance->index_options && (flags & FTS5_TOKENIZE_DOCUMENT) && active_splits && text && size >= 0) {
        if (const SplitWords* split = active_splits->find({text, static_cast<std::size_t>(size)})) {
            const char* word = split->bytes.data();
            for (const auto& w : split->words) {
                if (const int rc = take(context, w.flags, word, static_cast<int>(w.size), w.start, w.end);
                    rc != SQLITE_OK)
                    return rc;
                word += w.size;
            }
            return SQLITE_OK;
        }
    }
    return instance->replacement->own.xTokenize(instance->own, context, flags, text, size, take);
}

void delete_replacement(void* replacement) { delete static_cast<Replacement*>(replacement); }

}  // namespace

std::optional<SplitWords> split_index_words(std::string_view text) {
    thread_local ThreadSplitter splitter;
    if (!splitter.instance || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    SplitWords out;
    out.words.reserve(text.size() / 6);
    if (library_splitter().calls.xTokenize(splitter.instance, &out, FTS5_TOKENIZE_DOCUMENT, text.data(),
                                           static_cast<int>(text.size()), keep_word) != SQLITE_OK)
        return std::nullopt;
    return out;
}

PresplitWords::PresplitWords() { active_splits = this; }

PresplitWords::~PresplitWords() { active_splits = nullptr; }

const SplitWords* PresplitWords::find(std::string_view text) const {
    const auto it = splits_.find(text);
    return it == splits_.end() ? nullptr : it->second;
}

Status take_presplit_words(sqlite3* db) {
    fts5_api* api = fts5_of(db);
    if (!api) return CoreError::storage({SQLITE_ERROR, "полнотекстовый индекс SQLite недоступен"});
    auto* replacement = new Replacement;
    if (api->xFindTokenizer(api, kSplitterName, &replacement->own_context, &replacement->own) != SQLITE_OK) {
        delete replacement;
        return CoreError::storage({SQLITE_ERROR, "полнотекстовый индекс SQLite без разбиения unicode61"});
    }
    fts5_tokenizer calls{create_instance, delete_instance, split_text};
    // Registered under the same name, it is found before SQLite's own: the
    // schema's text stays what it always was.
    if (const int rc = api->xCreateTokenizer(api, kSplitterName, replacement, &calls, delete_replacement);
        rc != SQLITE_OK) {
        delete replacement;
        return CoreError::storage({rc, sqlite3_errstr(rc)});
    }
    return {};
}

}  // namespace vrk::store
