#include "radio/service_protocol.h"

#include <new>

#include "radio/protqdlp.h"

namespace {

std::unique_ptr<PROTOCOL_BASE> make_service_protocol()
{
    // The service protocol's object comes with its table of memory codes.
    return std::unique_ptr<PROTOCOL_BASE>(new (std::nothrow) Protocol_QDLP);
}

}  // namespace

ProtocolMakers service_link_makers()
{
    ProtocolMakers makers = bootstrap_makers();
    makers.service = make_service_protocol;
    return makers;
}
