// The tiny test model: the config and tokenizer kept in tests/semantic/tiny_model/, and
// weights made here by the same generator as tiny_model_reference.py, written
// as a safetensors file that a test may alter or damage on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vrk::test {

// One tensor as the file will hold it: values are encoded in `dtype`.
struct TinyTensor {
    std::string name;
    std::string dtype;  // "F32", "F16" or "BF16"
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

// How an export names the weights: with or without "bert.", LayerNorm
// parameters as weight/bias or gamma/beta.
struct TinyNaming {
    bool bert_prefix = true;
    bool gamma_beta = false;
};

// The folder of the tiny model's fixtures (config.json, tokenizer.json, expected_vectors.json).
std::filesystem::path tiny_model_fixtures();

// The weight generator: value `index` of the tensor of that canonical name.
std::vector<float> tiny_weights(const std::string& canonical_name, std::size_t count);

// Every tensor the tiny model's config calls for, plus a pooler the loader
// must pass over. The word embeddings are stored as BF16 and one feed-forward
// weight as F16, so the oracle checks both conversions.
std::vector<TinyTensor> tiny_tensors(TinyNaming naming = {});

// The safetensors bytes of the tensors; `edit_header` may change the header
// JSON after the offsets are set.
std::string safetensors_bytes(const std::vector<TinyTensor>& tensors,
                              const std::function<void(nlohmann::json&)>& edit_header = {});

// Writes the three files into embedding_model_dir(data_folder).
void write_tiny_model(const std::filesystem::path& data_folder, const std::string& safetensors);
void write_tiny_model(const std::filesystem::path& data_folder);

}  // namespace vrk::test
