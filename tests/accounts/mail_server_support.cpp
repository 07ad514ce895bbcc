// The Dovecot of the IMAP operations' tests, built into this program as well:
// the shared mailboxes are reached on its shared namespace with ACLs.
#include "tests/imapops/mail_server.cpp"
#include "tests/imapops/token_check_server.cpp"
