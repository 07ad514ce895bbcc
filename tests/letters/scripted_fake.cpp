// The scripted IMAP fake lives with the session-opening tests; the server step
// of moves meets a refusing server through it, so it is compiled in here as well.
#include "tests/imap/fake_imap_server.cpp"
