#include "servicelog/log_field_text.h"

std::string visible(std::string_view field)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(field.size());
    for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\') {
            text += "\\\\";
        } else if (u >= 0x20 && u <= 0x7E) {
            text += c;
        } else {
            text += "\\x";
            text += HEX[u >> 4];
            text += HEX[u & 0x0F];
        }
    }
    return text;
}
