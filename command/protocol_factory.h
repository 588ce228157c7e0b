// Makes the protocol object that a type-01 command asks for. The bootstrap
// download is built in; the radio service protocol, which lives in the layer
// above, registers its maker at start-up (register_service_protocol), so that
// the dispatcher never needs to know it.
#ifndef COMMAND_PROTOCOL_FACTORY_H
#define COMMAND_PROTOCOL_FACTORY_H

#include <memory>

#include "command/protocol.h"

using ProtocolMaker = std::unique_ptr<PROTOCOL_BASE> (*)();

// Replaces the maker for a protocol field (PROTOCOL_TYPE_KT26, PROTOCOL_TYPE_QDLP).
void register_protocol_maker(long protocol_field, ProtocolMaker maker);

// A new object of the protocol, or nullptr when none is registered for the
// field or the object could not be made.
std::unique_ptr<PROTOCOL_BASE> make_protocol(long protocol_field);

#endif
