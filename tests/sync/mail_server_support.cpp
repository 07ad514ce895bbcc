// The Dovecot of the IMAP operations' tests, built into this program as well:
// the synchronisation runs against the same server set-up (TLS with the test
// CA, special-use folders, the shared namespace).
#include "tests/imapops/mail_server.cpp"
#include "tests/imapops/token_check_server.cpp"
