/*
 * Opens a safetensors file, checks its header and hands out tensors as 32-bit floats on demand.
 * open reads the header length and the JSON, has read_entry check each listing against the data
 * size, and keeps the stream and the map of entries in the TensorFile. find then looks a name up
 * in that map, and read_f32 takes the entry, seeks to its bytes and widens 16-bit values through
 * the two conversion functions. All reads share one stream and move its position, so two threads
 * must not read from the same object at once.
 */
#include "core/semantic/tensor_file.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/json/strict_parse.hpp"
#include "core/semantic/model_file.hpp"

namespace vrk::semantic {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the file's little-endian floats are read straight into memory");

// A real header lists a few hundred tensors in some tens of kilobytes; a length
// past this is a damaged field, and believing it would hold the file as text.
constexpr std::uint64_t kMaxHeaderBytes = 100ull << 20;

// Values are converted this many at a time, so a 16-bit tensor never needs a
// second full-size buffer beside its F32 copy.
constexpr std::size_t kChunkValues = 1 << 16;

// Zero stands for a type that cannot be read. Such a tensor may still be listed, since read_entry
// skips its size check, and only read_f32 refuses it; an unused tensor of another type thus does
// not stop the file from opening.
std::size_t dtype_bytes(std::string_view dtype) {
    if (dtype == "F32") return 4;
    if (dtype == "F16" || dtype == "BF16") return 2;
    return 0;
}

std::string shape_text(std::span<const std::int64_t> shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

// The unsigned test comes first, so a value above the int64 range is accepted without being read
// as a signed number. Fractions, strings and negative numbers fail.
bool is_count(const json::Value& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Reads one header entry; the text says what is wrong with it.
Result<TensorEntry> read_entry(const std::string& name, const json::Value& v, std::uint64_t data_size) {
    auto bad = [&](const std::string& what) { return CoreError::parse("тензор " + name + ": " + what); };
    if (!v.is_object()) return bad("описание не объект");
    auto dtype = v.find("dtype");
    auto shape = v.find("shape");
    auto offsets = v.find("data_offsets");
    if (dtype == v.end() || !dtype->is_string()) return bad("нет типа (dtype)");
    if (shape == v.end() || !shape->is_array()) return bad("нет формы (shape)");
    if (offsets == v.end() || !offsets->is_array() || offsets->size() != 2 || !is_count((*offsets)[0]) ||
        !is_count((*offsets)[1]))
        return bad("нет границ данных (data_offsets)");
    TensorEntry entry;
    entry.dtype = dtype->get<std::string>();
    entry.begin = (*offsets)[0].get<std::uint64_t>();
    entry.end = (*offsets)[1].get<std::uint64_t>();
    // Together with the next check this gives begin <= end <= data_size, so the differences taken
    // later cannot wrap around.
    if (entry.begin > entry.end)
        return bad("границы данных [" + std::to_string(entry.begin) + ", " + std::to_string(entry.end) +
                   ") перевёрнуты");
    if (entry.end > data_size)
        return bad("данные [" + std::to_string(entry.begin) + ", " + std::to_string(entry.end) + ") вне файла (" +
                   std::to_string(data_size) + " байт данных)");
    // The product is kept below the data size, so it cannot overflow.
    std::uint64_t count = 1;
    // Dividing the limit instead of multiplying first keeps the product in range. With 24 data
    // bytes and shape [2, 3], count 1 is tested against 25 / 2 = 12, then count 2 against 25 / 3 =
    // 8, giving 6 values, which match 24 bytes of F32. A zero dimension skips the division and
    // makes the count 0; an empty shape leaves it at 1, a single value.
    for (const auto& d : *shape) {
        if (!is_count(d)) return bad("размер в форме не целое неотрицательное число");
        const std::uint64_t n = d.get<std::uint64_t>();
        if (n > data_size + 1 || (n != 0 && count > (data_size + 1) / n)) return bad("форма больше файла");
        count *= n;
        entry.shape.push_back(static_cast<std::int64_t>(n));
    }
    if (const std::size_t size = dtype_bytes(entry.dtype); size != 0 && count * size != entry.end - entry.begin)
        return bad("форма " + shape_text(entry.shape) + " типа " + entry.dtype + " не совпадает с размером данных (" +
                   std::to_string(entry.end - entry.begin) + " байт)");
    return entry;
}

}  // namespace

// Moves the sign to bit 31, rebiases the exponent from 15 to 127 and widens the mantissa from 10
// to 23 bits, so no rounding occurs. For 0x3C00 the exponent 15 becomes 127 and the result is
// 0x3F800000, which is 1.0.
float float_of_f16(std::uint16_t bits) {
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    std::uint32_t out;
    if (exponent == 0x1f) {
        out = sign | 0x7f800000u | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        out = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        // A subnormal half is a normal float: shift the mantissa up to its leading one.
        std::uint32_t e = 127 - 15 + 1;
        // The mantissa is not zero here, so the loop ends. For mantissa 1 it shifts ten times and
        // e falls from 113 to 103, giving 2^-24, the smallest half. The leading one is then masked
        // off because a normal float implies it.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        out = sign | (e << 23) | ((mantissa & 0x3ffu) << 13);
    }
    return std::bit_cast<float>(out);
}

// A BF16 value is the upper half of a 32-bit float, so zero low bits complete it: 0x3F80 becomes
// 0x3F800000, which is 1.0.
float float_of_bf16(std::uint16_t bits) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16);
}

TensorFile::TensorFile(std::filesystem::path file, std::ifstream stream, std::uint64_t data_start,
                       std::map<std::string, TensorEntry, std::less<>> entries)
    : file_(std::move(file)), stream_(std::move(stream)), data_start_(data_start), entries_(std::move(entries)) {}

Result<TensorFile> TensorFile::open(const std::filesystem::path& file) {
    auto damaged = [&](const std::string& cause) { return damaged_model_file(file, cause); };
    std::error_code ec;
    const std::uintmax_t file_size = std::filesystem::file_size(file, ec);
    // A failure to get the size is reported as a missing file; one that has a size but does not
    // open or read is reported as unreadable.
    if (ec) return missing_model_file(file);
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return unreadable_model_file(file);

    // This must precede the subtraction of 8 below, which would wrap around on a shorter file.
    if (file_size < 8) return damaged("файл короче длины заголовка");
    unsigned char length_bytes[8];
    if (!stream.read(reinterpret_cast<char*>(length_bytes), 8))
        return unreadable_model_file(file);
    std::uint64_t header_size = 0;
    // The length is stored lowest byte first, so the loop starts from the last byte: 10 01
    // followed by six zero bytes gives 0x0110, or 272.
    for (int i = 7; i >= 0; --i) header_size = (header_size << 8) | length_bytes[i];
    if (header_size > file_size - 8)
        return damaged("длина заголовка " + std::to_string(header_size) + " больше файла (" +
                       std::to_string(file_size) + " байт)");
    if (header_size > kMaxHeaderBytes) return damaged("заголовок длиннее " + std::to_string(kMaxHeaderBytes) + " байт");

    std::string header(header_size, '\0');
    if (!stream.read(header.data(), static_cast<std::streamsize>(header_size)))
        return unreadable_model_file(file);
    auto parsed = json::parse_strict(header);
    if (!parsed.ok()) return damaged("заголовок не JSON: " + parsed.error().detail());
    if (!parsed->is_object()) return damaged("заголовок не объект JSON");

    const std::uint64_t data_size = file_size - 8 - header_size;
    std::map<std::string, TensorEntry, std::less<>> entries;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // This key holds free-form notes about the file, not a tensor, and would fail the checks
        // in read_entry.
        if (it.key() == "__metadata__") continue;
        auto entry = read_entry(it.key(), it.value(), data_size);
        if (!entry.ok()) return damaged(entry.error().detail());
        entries.emplace(it.key(), std::move(entry).value());
    }
    // Offsets in the entries count from the end of the header, so the data start kept here is
    // added to them on each read.
    return TensorFile(file, std::move(stream), 8 + header_size, std::move(entries));
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// pointer refers into the map, so it must not outlive this object.
const TensorEntry* TensorFile::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

Result<std::vector<float>> TensorFile::read_f32(std::string_view name, const TensorEntry& entry,
                                                std::span<const std::int64_t> shape) {
    const std::string tensor(name);
    // The four-iterator form also compares lengths, so [2, 3] does not match [2, 3, 1].
    if (!std::equal(entry.shape.begin(), entry.shape.end(), shape.begin(), shape.end()))
        return damaged_model_file(
            file_, "тензор " + tensor + " формы " + shape_text(entry.shape) + ", а нужна " + shape_text(shape));
    const std::size_t size = dtype_bytes(entry.dtype);
    if (size == 0) return damaged_model_file(file_, "тензор " + tensor + ": тип " + entry.dtype + " не поддерживается");

    const std::size_t count = static_cast<std::size_t>((entry.end - entry.begin) / size);
    std::vector<float> values(count);
    // An earlier read that ran short leaves the stream in a failed state, in which the seek would
    // do nothing.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(data_start_ + entry.begin));
    auto read_bytes = [&](void* to, std::size_t bytes) {
        return static_cast<bool>(stream_.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes)));
    };
    if (entry.dtype == "F32") {
        if (!read_bytes(values.data(), count * sizeof(float))) return unreadable_model_file(file_);
        return values;
    }
    const bool half = entry.dtype == "F16";
    std::vector<std::uint16_t> chunk(std::min(count, kChunkValues));
    // For 150000 values the rounds take 65536, 65536 and 18928. An empty tensor gives an empty
    // chunk and the loop does not run.
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(chunk.size(), count - done);
        if (!read_bytes(chunk.data(), n * 2)) return unreadable_model_file(file_);
        for (std::size_t i = 0; i < n; ++i) values[done + i] = half ? float_of_f16(chunk[i]) : float_of_bf16(chunk[i]);
        done += n;
    }
    return values;
}

}  // namespace vrk::semantic
