// Russian business mail made up for the search benchmarks: a manager's
// conversations with partner firms about contracts, invoices, deliveries,
// meetings and claims, with replies that quote, HTML letters, newsletters and
// attachments, so that words occur as unevenly as in a real mailbox (a few in
// most letters, most in few). The same letters on every run from one seed.
// Not for tests that look at what one letter says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>

namespace vrk::test {

struct BusinessLetter {
    std::string raw;  // the whole letter as a server would hand it over, CRLF lines
    std::int64_t date = 0;
    bool sent = false;  // written by the mailbox's owner
};

class BusinessMail {
  public:
    explicit BusinessMail(std::uint32_t seed, std::int64_t first_date = 1'672'531'200);

    // The next letter, a little later than the one before; about four in ten
    // answer one of the last few hundred letters.
    BusinessLetter next();

  private:
    struct Earlier {
        std::string message_id;
        std::string references;
        std::string subject;
        std::string from;  // the display form "Name <address>"
        std::string text;
        std::int64_t date = 0;
        std::size_t topic = 0;
        std::size_t partner = 0;
    };

    std::mt19937 random_;
    std::int64_t date_;
    std::size_t count_ = 0;
    std::deque<Earlier> recent_;
};

}  // namespace vrk::test
