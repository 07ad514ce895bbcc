// Changing the user's signatures: saving one, choosing the default and deleting
// one into the trash, so that at most one signature is the default and, while
// any exists, normally exactly one. The record and the list are in signature.hpp.
#pragma once

#include <cstdint>

#include "core/error/result.hpp"
#include "core/mail/outgoing/signature.hpp"

namespace vrk::store {
class Store;
}

namespace vrk::mail {

// Saves the signature (id 0: a new one) in one transaction and answers its id.
// The name is stored trimmed. The first signature saved into an empty list is
// the default even when not marked; saving one marked default makes it the only
// default; saving an existing one unmarked leaves every mark as it was. An
// existing id is answered as given, whether or not a row had it.
Result<std::int64_t> save_signature(store::Store& store, const Signature& signature, std::int64_t now);

// Makes `id` the only default signature; an unknown id leaves no default.
Status set_default_signature(store::Store& store, std::int64_t id);

// Files the signature in the trash and deletes it, in one transaction. When it
// was the default, the most recently saved remaining signature becomes the
// default. An unknown id files nothing and succeeds.
Status delete_signature_to_trash(store::Store& store, std::int64_t id, std::int64_t now);

}  // namespace vrk::mail
