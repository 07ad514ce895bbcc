// The window shell delivers events through the domain layer's sink interface,
// so that synchronisation and other core work can raise events without knowing
// the shell. The emitters and the vocabulary are in core/events/.
#pragma once

#include "core/events/event_sink.hpp"
