// Reading a model's weights from a safetensors file: an 8-byte header length,
// a JSON header that lists every tensor (type, shape, place), then the data.
// Which tensors a model needs, and in which shapes, is the encoder's business.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::semantic {

// One tensor as the header lists it; its place is checked to lie inside the file.
struct TensorEntry {
    std::string dtype;  // as the header writes it: "F32", "F16", "BF16", or a type we cannot read
    std::vector<std::int64_t> shape;
    std::uint64_t begin = 0;  // byte offsets from the end of the header
    std::uint64_t end = 0;
};

// 16-bit floats as they are stored, widened exactly.
float float_of_f16(std::uint16_t bits);
float float_of_bf16(std::uint16_t bits);

class TensorFile {
public:
    // Reads and checks the header; the data stays in the file until read_f32
    // reads it. A missing file is an io failure, a damaged one a parse failure;
    // both name the file.
    static Result<TensorFile> open(const std::filesystem::path& file);

    // The tensor of that name, or none.
    const TensorEntry* find(std::string_view name) const;

    // The tensor's values as 32-bit floats, read straight into the one copy
    // that is returned, after checking that its shape is `shape`.
    Result<std::vector<float>> read_f32(std::string_view name, const TensorEntry& entry,
                                        std::span<const std::int64_t> shape);

private:
    TensorFile(std::filesystem::path file, std::ifstream stream, std::uint64_t data_start,
               std::map<std::string, TensorEntry, std::less<>> entries);

    std::filesystem::path file_;
    std::ifstream stream_;
    std::uint64_t data_start_ = 0;
    std::map<std::string, TensorEntry, std::less<>> entries_;
};

}  // namespace vrk::semantic
