// The makers a radio link needs to speak to the radio's loader: the bootstrap
// download and the radio service protocol.
#ifndef RADIO_SERVICE_PROTOCOL_H
#define RADIO_SERVICE_PROTOCOL_H

#include "command/protocol_factory.h"

ProtocolMakers service_link_makers();

#endif
