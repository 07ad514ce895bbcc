/*
 * Generates a small, repeatable embedding model instead of keeping its weights on disk.
 * tiny_tensors lists names and shapes and has tiny_weights fill them, safetensors_bytes encodes
 * the list, and write_tiny_model puts the result beside the copied config and tokenizer. The
 * values derive from the canonical tensor name alone, so different naming styles carry identical
 * numbers and should load as the same model. The dimensions below must agree with config.json.
 */
#include "tests/support/tiny_model.hpp"

#include <bit>
#include <fstream>

#include "core/semantic/embedding_model.hpp"
#include "tests/support/test_sources.hpp"

namespace vrk::test {
namespace {

// The tiny config's dimensions (tiny_model/config.json).
constexpr std::int64_t kVocab = 24, kHidden = 8, kLayers = 2, kInter = 16, kPositions = 16, kTypes = 2;

// Unsigned arithmetic wraps modulo 2^32, which the hash relies on; the unsigned char loop variable
// keeps bytes above 127 from being sign-extended.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Shifting makes the order independent of the host: 258 in two bytes becomes 02 01.
void append_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Exact for the generator's values, which need at most 8 significant bits.
std::uint16_t f16_bits(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t sign = (b >> 16) & 0x8000u;
    // Zero has no exponent to convert; the formula below would give it -112.
    if ((b & 0x7fffffffu) == 0) return static_cast<std::uint16_t>(sign);
    // Moves the exponent from bias 127 to bias 15. For -0.5 the field 126 becomes 14, and with the
    // sign the result is 0xB800. The generator's non-zero values lie between 1/256 and 1/2 in
    // size, giving 7 to 14, so subnormals and overflow need no handling.
    const int exponent = static_cast<int>((b >> 23) & 0xff) - 127 + 15;
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((b >> 13) & 0x3ffu));
}

}  // namespace

std::filesystem::path tiny_model_fixtures() {
    return test_sources() / "semantic" / "tiny_model";
}

std::vector<float> tiny_weights(const std::string& canonical_name, std::size_t count) {
    std::uint32_t state = fnv1a(canonical_name);
    std::vector<float> values(count);
    for (auto& v : values) {
        state = state * 1664525u + 1013904223u;
        // The top byte, 0 to 255, becomes a multiple of 1/256 from -0.5 to 127/256; 192 gives
        // 0.25. Such values survive both 16-bit formats without rounding.
        v = static_cast<float>(static_cast<int>(state >> 24) - 128) / 256.0f;
    }
    return values;
}

std::vector<TinyTensor> tiny_tensors(TinyNaming naming) {
    std::vector<TinyTensor> tensors;
    auto add = [&](const std::string& canonical, std::vector<std::int64_t> shape, const std::string& dtype = "F32") {
        std::size_t count = 1;
        for (auto d : shape) count *= static_cast<std::size_t>(d);
        std::string name = canonical;
        // The cut keeps the dot: "embeddings.LayerNorm.weight" becomes
        // "embeddings.LayerNorm.gamma".
        if (naming.gamma_beta && name.find("LayerNorm.") != std::string::npos) {
            if (name.ends_with(".weight")) name = name.substr(0, name.size() - 6) + "gamma";
            if (name.ends_with(".bias")) name = name.substr(0, name.size() - 4) + "beta";
        }
        if (naming.bert_prefix) name = "bert." + name;
        // Seeded with the canonical name, not the exported one, so renaming leaves the values
        // alone.
        tensors.push_back({name, dtype, std::move(shape), tiny_weights(canonical, count)});
    };
    auto norm = [&](const std::string& base) {
        add(base + ".weight", {kHidden});
        add(base + ".bias", {kHidden});
    };
    // Weights are stored output by input, so the intermediate layer is 16 by 8 and the one after
    // it 8 by 16. The dtype applies to the weight; the bias stays F32.
    auto dense = [&](const std::string& base, std::int64_t out, std::int64_t in, const std::string& dtype = "F32") {
        add(base + ".weight", {out, in}, dtype);
        add(base + ".bias", {out});
    };
    add("embeddings.word_embeddings.weight", {kVocab, kHidden}, "BF16");
    add("embeddings.position_embeddings.weight", {kPositions, kHidden});
    add("embeddings.token_type_embeddings.weight", {kTypes, kHidden});
    norm("embeddings.LayerNorm");
    for (std::int64_t i = 0; i < kLayers; ++i) {
        const std::string base = "encoder.layer." + std::to_string(i) + ".";
        dense(base + "attention.self.query", kHidden, kHidden);
        dense(base + "attention.self.key", kHidden, kHidden);
        dense(base + "attention.self.value", kHidden, kHidden);
        dense(base + "attention.output.dense", kHidden, kHidden);
        norm(base + "attention.output.LayerNorm");
        dense(base + "intermediate.dense", kInter, kHidden, i == 1 ? "F16" : "F32");
        dense(base + "output.dense", kHidden, kInter);
        norm(base + "output.LayerNorm");
    }
    add("pooler.dense.weight", {kHidden, kHidden});
    return tensors;
}

std::string safetensors_bytes(const std::vector<TinyTensor>& tensors,
                              const std::function<void(nlohmann::json&)>& edit_header) {
    nlohmann::json header = {{"__metadata__", {{"made_by", "tiny_model.cpp"}}}};
    std::string data;
    for (const auto& t : tensors) {
        const std::size_t begin = data.size();
        for (float v : t.values) {
            // BF16 is the upper half of a float's bits. A dtype other than F32 or BF16 is encoded
            // as F16.
            if (t.dtype == "F32")
                append_le(data, std::bit_cast<std::uint32_t>(v), 4);
            else if (t.dtype == "BF16")
                append_le(data, std::bit_cast<std::uint32_t>(v) >> 16, 2);
            else
                append_le(data, f16_bits(v), 2);
        }
        // Offsets count from the start of the data section, not of the file. The word embeddings,
        // 24 × 8 values of two bytes, take 0 to 384, and the position embeddings follow at 384 to
        // 896.
        header[t.name] = {{"dtype", t.dtype}, {"shape", t.shape}, {"data_offsets", {begin, data.size()}}};
    }
    // Runs before the header is measured, so an edited header still gets a matching length prefix
    // while the data stays as encoded.
    if (edit_header) edit_header(header);
    const std::string text = header.dump();
    std::string file;
    append_le(file, text.size(), 8);
    return file + text + data;
}

void write_tiny_model(const std::filesystem::path& data_folder, const std::string& safetensors) {
    const auto dir = semantic::embedding_model_dir(data_folder);
    std::filesystem::create_directories(dir);
    for (const char* name : {"config.json", "tokenizer.json"})
        std::filesystem::copy_file(tiny_model_fixtures() / name, dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
    // The temporary stream closes at the end of this statement, so the file is flushed before the
    // function returns.
    std::ofstream(dir / "model.safetensors", std::ios::binary) << safetensors;
}

void write_tiny_model(const std::filesystem::path& data_folder) {
    write_tiny_model(data_folder, safetensors_bytes(tiny_tensors()));
}

}  // namespace vrk::test
