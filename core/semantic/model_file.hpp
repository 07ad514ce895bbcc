// The model's files as its readers see them: the whole text of a small file
// and the failures that name the file, so every reader says them alike.
// What a file must hold is the business of the reader of that file.
#pragma once

#include <filesystem>
#include <string>

#include "core/error/result.hpp"

namespace vrk::semantic {

// "модель поиска: нет файла NAME" (io) when it is not there.
CoreError missing_model_file(const std::filesystem::path& file);

// "модель поиска: не удалось прочитать файл NAME" (io), when it is there but cannot be read.
CoreError unreadable_model_file(const std::filesystem::path& file);

// "модель поиска: файл NAME повреждён: CAUSE" (its own words, no kind prefix).
CoreError damaged_model_file(const std::filesystem::path& file, const std::string& cause);

// The whole content of a file; io failures name the file.
Result<std::string> read_model_file(const std::filesystem::path& file);

}  // namespace vrk::semantic
