/*
 * Reads a model file whole and words the errors the loader reports about such files. The messages
 * carry the file name without its folder, and only damage adds a cause.
 */
#include "core/semantic/model_file.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vrk::semantic {

CoreError missing_model_file(const std::filesystem::path& file) {
    return CoreError::io("модель поиска: нет файла " + file.filename().string());
}

CoreError unreadable_model_file(const std::filesystem::path& file) {
    return CoreError::io("модель поиска: не удалось прочитать файл " + file.filename().string());
}

CoreError damaged_model_file(const std::filesystem::path& file, const std::string& cause) {
    // Its own words, without the letter parser's prefix that the parse kind would add.
    return CoreError::other("модель поиска: файл " + file.filename().string() + " повреждён: " + cause);
}

Result<std::string> read_model_file(const std::filesystem::path& file) {
    std::error_code ec;
    // A folder of that name, or a path that cannot be examined, also counts as missing.
    if (!std::filesystem::is_regular_file(file, ec)) return missing_model_file(file);
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Failing to open sets the fail bit without end-of-file, which is caught here; an empty file
    // is returned as empty text.
    if (!in && !in.eof()) return unreadable_model_file(file);
    return text;
}

}  // namespace vrk::semantic
