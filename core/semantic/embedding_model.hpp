// The on-device sentence-embedding model behind search by meaning: loading the
// model's three files from its folder and turning texts into unit vectors.
// Where the files come from (the download) and where the vectors go (the
// index, the search) are the application's business.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/result.hpp"

namespace vrk::semantic {

// The model's folder under the application's data folder.
inline constexpr std::string_view kEmbeddingModelName = "multilingual-e5-small";
std::filesystem::path embedding_model_dir(const std::filesystem::path& data_folder);

// The files the folder must hold, in the order they are fetched.
inline constexpr std::array<std::string_view, 3> kEmbeddingModelFiles = {"config.json", "tokenizer.json",
                                                                         "model.safetensors"};
// The first of them that is not a file in its folder yet; nothing once all are.
std::optional<std::filesystem::path> first_missing_model_file(const std::filesystem::path& data_folder);

// The variable that sizes the pool of threads embedding a batch; the
// application sets it once at start, while it has a single thread.
inline constexpr const char* kEmbeddingPoolVariable = "VRK_POOL_THREADS";

// The model was trained with a role word before every text: questions and
// search texts are queries, the letters they are compared with are passages.
enum class EmbedRole { Query, Passage };

// A loaded model: read-only once made, so any number of threads may embed
// with it at once.
class EmbeddingModel;

// Loads the model from embedding_model_dir(data_folder). A missing or damaged
// file fails with a text that names it.
Result<std::shared_ptr<const EmbeddingModel>> load_embedding_model(const std::filesystem::path& data_folder);

// One vector per text, in the order of the texts, each of unit length; fails
// with "эмбеддинги: " and the cause.
Result<std::vector<std::vector<float>>> embed_texts(const EmbeddingModel& model, const std::vector<std::string>& texts,
                                                    EmbedRole role);

// The vector of one search text, in the query role: the text as given, not
// trimmed or shortened.
Result<std::vector<float>> embed_query(const EmbeddingModel& model, const std::string& text);

}  // namespace vrk::semantic
