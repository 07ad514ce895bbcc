#include "app/records/assist_line.hpp"

#include "core/json/record_reader.hpp"

namespace vrk::records {

// Every key may be left out; a null is still a type error, not a default.
void AssistLine::read(json::RecordReader& r) {
    r.defaulted("who", who).defaulted("mine", mine).defaulted("ts", ts).defaulted("text", text).defaulted("quote", quote);
}

}  // namespace vrk::records
