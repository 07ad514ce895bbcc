// Which parts of a letter are its text body, its HTML body and its attachments,
// chosen as the JMAP mail standard chooses them (RFC 8621, section 4.1.4): the
// alternatives of a multipart/alternative go to their own body, inline images
// stay in the bodies, everything else is an attachment. Parts are borrowed
// from the parsed message and live as long as it does.
#pragma once

#include <gmime/gmime.h>

#include <vector>

namespace vrk::mail {

struct BodyStructure {
    std::vector<GMimeObject*> text_body;
    std::vector<GMimeObject*> html_body;
    std::vector<GMimeObject*> attachments;
};

BodyStructure body_structure(GMimeMessage* letter);

// Every part of the letter, the top-level part first, in part order. Attached
// letters count as one part each: their own parts are not walked.
std::vector<GMimeObject*> letter_parts(GMimeMessage* letter);

}  // namespace vrk::mail
