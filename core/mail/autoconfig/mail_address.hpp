// The pieces of a mail address that server discovery works with: its domain
// and the placeholders of host-name templates. Validating addresses is not
// done here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrk::mail {

// The text after the last "@", trimmed, without trailing ">", lower-cased;
// nothing without "@" or when the domain holds no ".".
std::optional<std::string> email_domain_lower(std::string_view address);

// Fills "%EMAILDOMAIN%" (the domain as given), "%EMAILADDRESS%" (the trimmed
// address) and "%EMAILLOCALPART%" (its part before the first "@").
std::string expand_email_placeholders(std::string_view host_template, std::string_view address,
                                      std::string_view domain);

}  // namespace vrk::mail
