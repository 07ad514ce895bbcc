// The scripted IMAP fake lives with the session-opening tests; the new-mail
// watch's tests use it too, so it is compiled in here as well.
#include "tests/imap/fake_imap_server.cpp"
