#include "command/protocol_factory.h"

#include <new>

#include "command/protkt26.h"

namespace {

std::unique_ptr<PROTOCOL_BASE> make_bootstrap_download()
{
    // With nothrow a failed allocation gives an empty pointer, which open_protocol reports as
    // RESULT_NO_PROTOCOL.
    return std::unique_ptr<PROTOCOL_BASE>(new (std::nothrow) Protocol_KT26);
}

}  // namespace

ProtocolMakers bootstrap_makers()
{
    ProtocolMakers makers;
    makers.bootstrap = make_bootstrap_download;
    return makers;
}

std::unique_ptr<PROTOCOL_BASE> make_protocol(const ProtocolMakers &makers, long protocol_field)
{
    const ProtocolMaker maker = protocol_field == PROTOCOL_TYPE_KT26   ? makers.bootstrap
                                : protocol_field == PROTOCOL_TYPE_QDLP ? makers.service
                                                                       : nullptr;
    return maker != nullptr ? maker() : nullptr;
}
