/*
 * Loads a tokenizer and an encoder from the model folder and uses them to turn batches of text
 * into vectors. load_embedding_model checks that the files are present, then that the tokenizer
 * and the configuration fit each other, and only then opens the weights. embed_texts shares a
 * batch between the calling thread and a few helpers through one atomic counter, and embed_query
 * is the same path with a single text. The model is constant after loading, so the workers share
 * it without a lock; only the first failure is guarded by one.
 */
#include "core/semantic/embedding_model.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "core/semantic/model_file.hpp"
#include "core/semantic/piece_tokenizer.hpp"
#include "core/semantic/sentence_encoder.hpp"
#include "core/semantic/tensor_file.hpp"

namespace vrk::semantic {

class EmbeddingModel {
public:
    EmbeddingModel(PieceTokenizer tokenizer, SentenceEncoder encoder)
        : tokenizer(std::move(tokenizer)), encoder(std::move(encoder)) {}

    const PieceTokenizer tokenizer;
    const SentenceEncoder encoder;
};

namespace {

// The size of the embedding pool, read once, since the environment may not be
// read while another thread could be writing it.
constexpr std::size_t kDefaultPoolThreads = 2;
constexpr std::size_t kMaxPoolThreads = 256;

// Falls back to the default for an unset variable, zero, a number too large for size_t, or
// anything not wholly digits: "8" gives 8, "8x" gives 2, and "1000" is cut to 256.
std::size_t pool_threads() {
    static const std::size_t threads = [] {
        const char* value = std::getenv(kEmbeddingPoolVariable);
        if (!value) return kDefaultPoolThreads;
        const std::string_view text(value);
        std::size_t n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n == 0) return kDefaultPoolThreads;
        return std::min(n, kMaxPoolThreads);
    }();
    return threads;
}

// The words the model was trained to see before each kind of text.
std::string_view role_word(EmbedRole role) {
    // The colon and space are part of the prefix, so a search for "invoice" is tokenized as
    // "query: invoice".
    return role == EmbedRole::Query ? "query: " : "passage: ";
}

}  // namespace

std::filesystem::path embedding_model_dir(const std::filesystem::path& data_folder) {
    return data_folder / "models" / std::string(kEmbeddingModelName);
}

std::optional<std::filesystem::path> first_missing_model_file(const std::filesystem::path& data_folder) {
    const std::filesystem::path dir = embedding_model_dir(data_folder);
    for (std::string_view name : kEmbeddingModelFiles) {
        // With an error code the check does not throw; a path that cannot be examined is reported
        // as missing.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dir / name, ec)) return dir / name;
    }
    return std::nullopt;
}

Result<std::shared_ptr<const EmbeddingModel>> load_embedding_model(const std::filesystem::path& data_folder) {
    const std::filesystem::path dir = embedding_model_dir(data_folder);
    // A missing file is an unfinished download: say so before judging the others.
    if (auto missing = first_missing_model_file(data_folder)) return missing_model_file(*missing);

    VRK_TRY_ASSIGN(const std::string config_text, read_model_file(dir / "config.json"));
    VRK_TRY_ASSIGN(const EncoderConfig config, parse_encoder_config(config_text));

    const std::filesystem::path tokenizer_file = dir / "tokenizer.json";
    // The lambda limits the life of the tokenizer's JSON text, which is freed before the weights
    // are opened.
    VRK_TRY_ASSIGN(PieceTokenizer tokenizer, [&]() -> Result<PieceTokenizer> {
        VRK_TRY_ASSIGN(const std::string text, read_model_file(tokenizer_file));
        return PieceTokenizer::parse(text);
    }());
    // Token ids count from zero, so a vocab_size of 100 allows 99 at most.
    if (tokenizer.largest_id() >= config.vocab_size)
        return damaged_model_file(tokenizer_file, "номер " + std::to_string(tokenizer.largest_id()) +
                                                      " вне словаря модели (vocab_size " +
                                                      std::to_string(config.vocab_size) + ")");
    // Special tokens take up positions too: two positions with two special tokens would leave none
    // for the text.
    if (static_cast<std::size_t>(config.max_positions) <= tokenizer.special_count())
        return damaged_model_file(dir / "config.json", "max_position_embeddings не оставляет места для текста");

    VRK_TRY_ASSIGN(TensorFile tensors, TensorFile::open(dir / "model.safetensors"));
    VRK_TRY_ASSIGN(SentenceEncoder encoder, SentenceEncoder::load(config, tensors));
    return std::shared_ptr<const EmbeddingModel>(
        std::make_shared<const EmbeddingModel>(std::move(tokenizer), std::move(encoder)));
}

Result<std::vector<std::vector<float>>> embed_texts(const EmbeddingModel& model, const std::vector<std::string>& texts,
                                                    EmbedRole role) {
    const std::size_t max_tokens = static_cast<std::size_t>(model.encoder.config().max_positions);
    // Sized in advance so that each worker writes its own slot: results keep the order of the
    // texts, and no lock or reallocation is involved.
    std::vector<std::vector<float>> vectors(texts.size());
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;

    // Each worker takes the next text until none is left; a failure stops the others at their next text.
    auto work = [&] {
        // An exception leaving a thread's function would end the process, so it is stored here and
        // dealt with after the join.
        try {
            for (std::size_t i = next++; i < texts.size(); i = next++) {
                std::string text(role_word(role));
                text += texts[i];
                const std::vector<std::int32_t> ids = model.tokenizer.token_ids(text, max_tokens);
                vectors[i] = model.encoder.sentence_vector(ids);
            }
        } catch (...) {
            // Pushes the counter past the last text, so the other workers finish the text in hand
            // and find no more.
            next = texts.size();
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };

    {
        // Leaving this block joins the helpers, so `failure` and `vectors` are read below only
        // after the last write. The state they refer to is declared outside and outlives them.
        std::vector<std::jthread> helpers;
        // The calling thread is counted in: five texts with a pool of 2 start one helper. An empty
        // batch starts none and gives an empty result.
        const std::size_t wanted = std::min(pool_threads(), texts.size());
        for (std::size_t i = 1; i < wanted; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads still finish the batch
            }
        }
        work();
    }

    if (failure) {
        try {
            // Only running out of memory becomes an error result; other exceptions carry on to the
            // caller.
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            return CoreError::other("эмбеддинги: не хватило памяти");
        }
    }
    return vectors;
}

// A batch of one needs no helper, so the query is embedded on the calling thread.
Result<std::vector<float>> embed_query(const EmbeddingModel& model, const std::string& text) {
    VRK_TRY_ASSIGN(auto vectors, embed_texts(model, {text}, EmbedRole::Query));
    if (vectors.empty()) return CoreError::other("эмбеддинги: модель не дала вектора");
    return std::move(vectors.front());
}

}  // namespace vrk::semantic
