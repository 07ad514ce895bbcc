/*
 * Looks for the model's files by name and stops at the first that is not a regular file.
 */
#include "app/semantic/semantic_index.hpp"

#include <system_error>

namespace vrk::semantic {

bool SemanticIndex::downloaded() const {
    const auto dir = embedding_model_dir(data_folder_);
    std::error_code error;
    for (const auto name : kEmbeddingModelFiles)
        if (!std::filesystem::is_regular_file(dir / name, error)) return false;
    return true;
}

}  // namespace vrk::semantic
