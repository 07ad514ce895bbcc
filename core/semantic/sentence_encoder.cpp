#include "core/semantic/sentence_encoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/json/strict_parse.hpp"
#include "core/semantic/model_file.hpp"

namespace vrk::semantic {
namespace {

const std::filesystem::path kConfigFile = "config.json";
const std::filesystem::path kWeightsFile = "model.safetensors";

// No dimension of a model this encoder can run comes near this; the bound
// keeps every product of two dimensions far from overflowing.
constexpr std::int64_t kMaxDimension = std::int64_t{1} << 24;

Result<std::int64_t> read_dimension(const json::Value& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end()) return damaged_model_file(kConfigFile, std::string("нет ") + key);
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > kMaxDimension)
        return damaged_model_file(kConfigFile,
                                  std::string(key) + " не целое число от 1 до " + std::to_string(kMaxDimension));
    return it->get<std::int64_t>();
}

// A setting that, when present, must name what this encoder computes.
Status expect_setting(const json::Value& config, const char* key, std::string_view runs) {
    auto it = config.find(key);
    if (it == config.end()) return {};
    if (!it->is_string() || it->get<std::string>() != runs)
        return damaged_model_file(kConfigFile, std::string(key) + " " + it->dump() + " не поддерживается (нужен \"" +
                                                   std::string(runs) + "\")");
    return {};
}

// The dot products y[r][c] = dot(x[r], w[c]) (+ bias[c]) of a tile of R rows
// of x and C rows of w, both rows of `in` contiguous floats. Each sum is kept
// as kLanes partial sums in one vector register (the compiler's vector type,
// SSE on the base x86-64 target): a single running sum is not vectorised
// without reordering the additions, which the compiler will not do by itself,
// and plain arrays of partial sums were left in memory between iterations.
constexpr std::size_t kLanes = 4;

using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

Lanes load_lanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <std::size_t R, std::size_t C>
void dot_tile(const float* x, std::size_t x_stride, const float* w, std::size_t in, const float* bias, float* y,
              std::size_t y_stride) {
    Lanes sums[R][C];
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t c = 0; c < C; ++c) sums[r][c] = Lanes{};
    std::size_t k = 0;
    for (; k + kLanes <= in; k += kLanes) {
        Lanes xs[R];
        for (std::size_t r = 0; r < R; ++r) xs[r] = load_lanes(x + r * x_stride + k);
        for (std::size_t c = 0; c < C; ++c) {
            const Lanes ws = load_lanes(w + c * in + k);
            for (std::size_t r = 0; r < R; ++r) sums[r][c] += xs[r] * ws;
        }
    }
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t c = 0; c < C; ++c) {
            float sum = 0;
            for (std::size_t l = 0; l < kLanes; ++l) sum += sums[r][c][l];
            for (std::size_t j = k; j < in; ++j) sum += x[r * x_stride + j] * w[c * in + j];
            y[r * y_stride + c] = bias ? sum + bias[c] : sum;
        }
}

// y[r][c] = dot(x[r], w[c]) + bias[c] for `rows` rows of x and `out` rows of w.
// A band of kBandRows rows of w (32 × 384 floats, 48 KiB) stays in the cache
// while every row of x passes it; a tile of 4 × 2 holds its eight sums, four
// pieces of x and one of w in 13 of the 16 vector registers, and was the
// fastest of the shapes tried on the real model's dimensions.
constexpr std::size_t kBandRows = 32;
constexpr std::size_t kTileRows = 4;
constexpr std::size_t kTileCols = 2;

void multiply(const float* x, std::size_t rows, std::size_t in, const float* w, std::size_t out, const float* bias,
              float* y) {
    for (std::size_t band = 0; band < out; band += kBandRows) {
        const std::size_t band_end = std::min(out, band + kBandRows);
        auto tile_row = [&]<std::size_t R>(std::size_t r) {
            std::size_t c = band;
            for (; c + kTileCols <= band_end; c += kTileCols)
                dot_tile<R, kTileCols>(x + r * in, in, w + c * in, in, bias ? bias + c : nullptr, y + r * out + c, out);
            for (; c < band_end; ++c)
                dot_tile<R, 1>(x + r * in, in, w + c * in, in, bias ? bias + c : nullptr, y + r * out + c, out);
        };
        std::size_t r = 0;
        for (; r + kTileRows <= rows; r += kTileRows) tile_row.template operator()<kTileRows>(r);
        for (; r < rows; ++r) tile_row.template operator()<1>(r);
    }
}

// The exact (erf) form the model was trained with, not the tanh approximation.
float gelu(float x) {
    return 0.5f * x * (1.0f + std::erf(x * static_cast<float>(M_SQRT1_2)));
}

void softmax(std::span<float> row) {
    const float top = *std::max_element(row.begin(), row.end());
    float total = 0;
    for (float& v : row) {
        v = std::exp(v - top);
        total += v;
    }
    for (float& v : row) v /= total;
}

// Finds a weight under the names the exports give it.
class WeightReader {
public:
    explicit WeightReader(TensorFile& tensors) : tensors_(tensors) {}

    Result<std::vector<float>> read(const std::string& name, std::initializer_list<std::int64_t> shape) {
        std::vector<std::string> names = {name};
        // Older exports call a LayerNorm's scale and shift gamma and beta.
        if (name.find("LayerNorm.") != std::string::npos) {
            if (name.ends_with(".weight")) names.push_back(name.substr(0, name.size() - 6) + "gamma");
            if (name.ends_with(".bias")) names.push_back(name.substr(0, name.size() - 4) + "beta");
        }
        for (const auto& candidate : names)
            for (const char* prefix : {"", "bert."}) {
                const std::string full = prefix + candidate;
                if (const TensorEntry* entry = tensors_.find(full))
                    return tensors_.read_f32(full, *entry, std::span<const std::int64_t>(shape.begin(), shape.size()));
            }
        return damaged_model_file(kWeightsFile, "нет тензора " + name);
    }

private:
    TensorFile& tensors_;
};

}  // namespace

Result<EncoderConfig> parse_encoder_config(std::string_view text) {
    auto parsed = json::parse_strict(text);
    if (!parsed.ok()) return damaged_model_file(kConfigFile, "не JSON: " + parsed.error().detail());
    const json::Value& config = *parsed;
    if (!config.is_object()) return damaged_model_file(kConfigFile, "не объект JSON");

    EncoderConfig c;
    VRK_TRY_ASSIGN(c.vocab_size, read_dimension(config, "vocab_size"));
    VRK_TRY_ASSIGN(c.hidden_size, read_dimension(config, "hidden_size"));
    VRK_TRY_ASSIGN(c.layers, read_dimension(config, "num_hidden_layers"));
    VRK_TRY_ASSIGN(c.attention_heads, read_dimension(config, "num_attention_heads"));
    VRK_TRY_ASSIGN(c.intermediate_size, read_dimension(config, "intermediate_size"));
    VRK_TRY_ASSIGN(c.max_positions, read_dimension(config, "max_position_embeddings"));
    VRK_TRY_ASSIGN(c.type_vocab_size, read_dimension(config, "type_vocab_size"));
    if (c.hidden_size % c.attention_heads != 0)
        return damaged_model_file(kConfigFile, "hidden_size не делится на num_attention_heads");

    auto eps = config.find("layer_norm_eps");
    if (eps == config.end()) return damaged_model_file(kConfigFile, "нет layer_norm_eps");
    if (!eps->is_number() || !(eps->get<double>() > 0) || !std::isfinite(eps->get<double>()))
        return damaged_model_file(kConfigFile, "layer_norm_eps не положительное число");
    c.layer_norm_eps = eps->get<double>();

    // Another model kind, activation or position scheme would compute other
    // vectors from the same weights, which is worse than none.
    VRK_TRY(expect_setting(config, "model_type", "bert"));
    VRK_TRY(expect_setting(config, "hidden_act", "gelu"));
    VRK_TRY(expect_setting(config, "position_embedding_type", "absolute"));
    return c;
}

Result<SentenceEncoder> SentenceEncoder::load(const EncoderConfig& config, TensorFile& tensors) {
    SentenceEncoder encoder(config);
    WeightReader weights(tensors);
    const std::int64_t h = config.hidden_size;
    const std::int64_t inter = config.intermediate_size;

    auto read_norm = [&](const std::string& base) -> Result<Norm> {
        Norm norm;
        VRK_TRY_ASSIGN(norm.scale, weights.read(base + ".weight", {h}));
        VRK_TRY_ASSIGN(norm.shift, weights.read(base + ".bias", {h}));
        return norm;
    };
    auto read_linear = [&](const std::string& base, std::int64_t out, std::int64_t in) -> Result<Linear> {
        Linear linear;
        VRK_TRY_ASSIGN(linear.weight, weights.read(base + ".weight", {out, in}));
        VRK_TRY_ASSIGN(linear.bias, weights.read(base + ".bias", {out}));
        linear.in = static_cast<std::size_t>(in);
        linear.out = static_cast<std::size_t>(out);
        return linear;
    };

    VRK_TRY_ASSIGN(encoder.word_embeddings_, weights.read("embeddings.word_embeddings.weight", {config.vocab_size, h}));
    VRK_TRY_ASSIGN(encoder.position_embeddings_,
                   weights.read("embeddings.position_embeddings.weight", {config.max_positions, h}));
    VRK_TRY_ASSIGN(encoder.token_type_embeddings_,
                   weights.read("embeddings.token_type_embeddings.weight", {config.type_vocab_size, h}));
    // Every text is a single segment: only type 0 is ever added.
    encoder.token_type_embeddings_.resize(static_cast<std::size_t>(h));
    VRK_TRY_ASSIGN(encoder.embedding_norm_, read_norm("embeddings.LayerNorm"));

    for (std::int64_t i = 0; i < config.layers; ++i) {
        const std::string base = "encoder.layer." + std::to_string(i) + ".";
        Layer layer;
        layer.qkv.in = static_cast<std::size_t>(h);
        layer.qkv.out = static_cast<std::size_t>(3 * h);
        for (const char* part : {"query", "key", "value"}) {
            VRK_TRY_ASSIGN(Linear one, read_linear(base + "attention.self." + part, h, h));
            layer.qkv.weight.insert(layer.qkv.weight.end(), one.weight.begin(), one.weight.end());
            layer.qkv.bias.insert(layer.qkv.bias.end(), one.bias.begin(), one.bias.end());
        }
        VRK_TRY_ASSIGN(layer.attention_out, read_linear(base + "attention.output.dense", h, h));
        VRK_TRY_ASSIGN(layer.attention_norm, read_norm(base + "attention.output.LayerNorm"));
        VRK_TRY_ASSIGN(layer.intermediate, read_linear(base + "intermediate.dense", inter, h));
        VRK_TRY_ASSIGN(layer.output, read_linear(base + "output.dense", h, inter));
        VRK_TRY_ASSIGN(layer.output_norm, read_norm(base + "output.LayerNorm"));
        encoder.layers_.push_back(std::move(layer));
    }
    return encoder;
}

void SentenceEncoder::apply(const Linear& linear, const float* x, std::size_t tokens, float* y) {
    multiply(x, tokens, linear.in, linear.weight.data(), linear.out, linear.bias.data(), y);
}

void SentenceEncoder::normalize(std::span<float> states, std::size_t tokens, const Norm& norm) const {
    const std::size_t h = static_cast<std::size_t>(config_.hidden_size);
    for (std::size_t t = 0; t < tokens; ++t) {
        float* row = states.data() + t * h;
        double mean = 0;
        for (std::size_t i = 0; i < h; ++i) mean += row[i];
        mean /= static_cast<double>(h);
        double variance = 0;
        for (std::size_t i = 0; i < h; ++i) variance += (row[i] - mean) * (row[i] - mean);
        variance /= static_cast<double>(h);
        const double inverse = 1.0 / std::sqrt(variance + config_.layer_norm_eps);
        for (std::size_t i = 0; i < h; ++i)
            row[i] = static_cast<float>((row[i] - mean) * inverse) * norm.scale[i] + norm.shift[i];
    }
}

// Self-attention of every token over all tokens, head by head. Each head's
// queries, keys and the transpose of its values are gathered into contiguous
// blocks first, so both products run on the same tiled kernel as the layers.
void SentenceEncoder::attend(const float* qkv, std::size_t tokens, float* context) const {
    const std::size_t h = static_cast<std::size_t>(config_.hidden_size);
    const std::size_t heads = static_cast<std::size_t>(config_.attention_heads);
    const std::size_t d = h / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(d));
    std::vector<float> queries(tokens * d), keys(tokens * d), values_t(d * tokens), scores(tokens * tokens),
        mixed(tokens * d);
    for (std::size_t head = 0; head < heads; ++head) {
        for (std::size_t t = 0; t < tokens; ++t) {
            const float* row = qkv + t * 3 * h + head * d;
            for (std::size_t i = 0; i < d; ++i) {
                queries[t * d + i] = row[i] * scale;
                keys[t * d + i] = row[h + i];
                values_t[i * tokens + t] = row[2 * h + i];
            }
        }
        multiply(queries.data(), tokens, d, keys.data(), tokens, nullptr, scores.data());
        for (std::size_t t = 0; t < tokens; ++t) softmax(std::span<float>(scores.data() + t * tokens, tokens));
        multiply(scores.data(), tokens, tokens, values_t.data(), d, nullptr, mixed.data());
        for (std::size_t t = 0; t < tokens; ++t) std::copy_n(mixed.data() + t * d, d, context + t * h + head * d);
    }
}

std::vector<float> SentenceEncoder::sentence_vector(std::span<const std::int32_t> ids) const {
    const std::size_t h = static_cast<std::size_t>(config_.hidden_size);
    const std::size_t tokens = ids.size();
    std::vector<float> states(tokens * h);
    for (std::size_t t = 0; t < tokens; ++t) {
        const float* word = word_embeddings_.data() + static_cast<std::size_t>(ids[t]) * h;
        const float* position = position_embeddings_.data() + t * h;
        for (std::size_t i = 0; i < h; ++i) states[t * h + i] = word[i] + position[i] + token_type_embeddings_[i];
    }
    normalize(states, tokens, embedding_norm_);

    std::vector<float> qkv(tokens * 3 * h), context(tokens * h), projected(tokens * h),
        inner(tokens * static_cast<std::size_t>(config_.intermediate_size));
    for (const Layer& layer : layers_) {
        apply(layer.qkv, states.data(), tokens, qkv.data());
        attend(qkv.data(), tokens, context.data());
        apply(layer.attention_out, context.data(), tokens, projected.data());
        for (std::size_t i = 0; i < states.size(); ++i) states[i] += projected[i];
        normalize(states, tokens, layer.attention_norm);

        apply(layer.intermediate, states.data(), tokens, inner.data());
        for (float& v : inner) v = gelu(v);
        apply(layer.output, inner.data(), tokens, projected.data());
        for (std::size_t i = 0; i < states.size(); ++i) states[i] += projected[i];
        normalize(states, tokens, layer.output_norm);
    }

    // The mean's own scale cancels in the unit vector, so the sum is scaled once, by its length.
    std::vector<double> sum(h, 0.0);
    for (std::size_t t = 0; t < tokens; ++t)
        for (std::size_t i = 0; i < h; ++i) sum[i] += states[t * h + i];
    double length = 0;
    for (double v : sum) length += v * v;
    length = std::sqrt(length);
    std::vector<float> vector(h, 0.0f);
    if (length > 0)
        for (std::size_t i = 0; i < h; ++i) vector[i] = static_cast<float>(sum[i] / length);
    return vector;
}

}  // namespace vrk::semantic
