#include "radio/service_protocol.h"

#include <new>

#include "command/protocol_factory.h"
#include "radio/protqdlp.h"

namespace {

std::unique_ptr<PROTOCOL_BASE> make_service_protocol()
{
    // The service protocol's object comes with its table of memory codes.
    return std::unique_ptr<PROTOCOL_BASE>(new (std::nothrow) Protocol_QDLP);
}

}  // namespace

void register_service_protocol()
{
    register_protocol_maker(PROTOCOL_TYPE_QDLP, make_service_protocol);
}
