// Makes the protocol object that a type-01 command asks for. The bootstrap
// download is built in; the radio service protocol lives in the layer above,
// whose maker the radio link is given when it is made
// (service_link_makers(), radio/service_protocol.h), so that the dispatcher
// never needs to know it.
#ifndef COMMAND_PROTOCOL_FACTORY_H
#define COMMAND_PROTOCOL_FACTORY_H

#include <memory>

#include "command/protocol.h"

using ProtocolMaker = std::unique_ptr<PROTOCOL_BASE> (*)();

// The maker of each protocol field; nullptr: the link cannot speak it.
struct ProtocolMakers {
    ProtocolMaker bootstrap = nullptr;  // PROTOCOL_TYPE_KT26
    ProtocolMaker service = nullptr;    // PROTOCOL_TYPE_QDLP
};

// The bootstrap download alone.
ProtocolMakers bootstrap_makers();

// A new object of the protocol, or nullptr when the makers have none for the
// field or the object could not be made.
std::unique_ptr<PROTOCOL_BASE> make_protocol(const ProtocolMakers &makers, long protocol_field);

#endif
