// The kinds of text the letter writer asks a model for. The names are the
// front end's words for them; the order is the one their ordinals follow.
#pragma once

#include <array>
#include <string_view>

namespace vrk::writer {

enum class WriterTask { Summary, Draft, Rewrite, Signature, Plan };

inline constexpr std::array<std::string_view, 5> kWriterTaskNames = {"summary", "draft", "rewrite", "signature",
                                                                      "plan"};

}  // namespace vrk::writer
