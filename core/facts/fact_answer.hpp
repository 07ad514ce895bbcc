// Reading the list of key facts out of a model's answer, which may come fenced
// as code, wrapped in prose or cut off mid-way: the array when it reads whole,
// else every complete object that reads on its own. Asking the model and what
// the command does with the list are the command's.
#pragma once

#include <string_view>
#include <vector>

#include "core/error/result.hpp"
#include "core/facts/key_fact.hpp"

namespace vrk::facts {

// The failure's text is the reason alone ("в ответе нет списка",
// "ответ оборвался до первого пункта", or the reader's error of the last
// object that did not read), of the plain kind.
Result<std::vector<KeyFact>> read_fact_answer(std::string_view answer);

}  // namespace vrk::facts
