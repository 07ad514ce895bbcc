// The free consumer mail services: an address there says nothing of the firm
// its owner works for, so two people on one of them are not colleagues and a
// sender there is a counterparty of his own. Only the list and its test.
#pragma once

#include <string_view>

namespace vrk::mail {

// Whether the lower-cased domain is one of them, compared exactly: a firm's
// subdomain of such a service is not one.
bool is_public_mail_domain(std::string_view domain);

}  // namespace vrk::mail
