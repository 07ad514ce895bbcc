// The encoder that turns a text's token ids into its sentence vector: a BERT
// stack read from config.json and model.safetensors, run one text at a time,
// its last states averaged over the tokens and scaled to unit length.
// Making the ids is the tokenizer's business; spreading texts over threads the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/semantic/tensor_file.hpp"

namespace vrk::semantic {

// The encoder's dimensions, as config.json gives them.
struct EncoderConfig {
    std::int64_t vocab_size = 0;
    std::int64_t hidden_size = 0;
    std::int64_t layers = 0;
    std::int64_t attention_heads = 0;
    std::int64_t intermediate_size = 0;
    std::int64_t max_positions = 0;
    std::int64_t type_vocab_size = 0;
    double layer_norm_eps = 0;
};

// Reads the text of config.json; a missing or unusable value fails the read,
// as does a model kind, activation or position scheme this encoder does not run.
Result<EncoderConfig> parse_encoder_config(std::string_view text);

class SentenceEncoder {
public:
    // Reads every weight the config calls for, with or without the "bert."
    // prefix and with LayerNorm parameters named weight/bias or gamma/beta.
    static Result<SentenceEncoder> load(const EncoderConfig& config, TensorFile& tensors);

    const EncoderConfig& config() const { return config_; }

    // The unit-length sentence vector of 1 to max_positions ids, each below vocab_size.
    // Only reads the weights, so any number of threads may call it at once.
    std::vector<float> sentence_vector(std::span<const std::int32_t> ids) const;

private:
    // A LayerNorm's scale and shift.
    struct Norm {
        std::vector<float> scale;
        std::vector<float> shift;
    };
    // A linear map y = x·Wᵀ + b with W kept as the file gives it, [out, in],
    // so every output is a contiguous dot product.
    struct Linear {
        std::vector<float> weight;
        std::vector<float> bias;
        std::size_t in = 0;
        std::size_t out = 0;
    };
    struct Layer {
        Linear qkv;  // query, key and value stacked: one pass over the states for all three
        Linear attention_out;
        Norm attention_norm;
        Linear intermediate;
        Linear output;
        Norm output_norm;
    };

    explicit SentenceEncoder(const EncoderConfig& config) : config_(config) {}

    void normalize(std::span<float> states, std::size_t tokens, const Norm& norm) const;
    static void apply(const Linear& linear, const float* x, std::size_t tokens, float* y);
    void attend(const float* qkv, std::size_t tokens, float* context) const;

    EncoderConfig config_;
    std::vector<float> word_embeddings_;
    std::vector<float> position_embeddings_;
    std::vector<float> token_type_embeddings_;
    Norm embedding_norm_;
    std::vector<Layer> layers_;
};

}  // namespace vrk::semantic
