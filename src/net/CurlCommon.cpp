/*
 * Turns proxy settings, URLs, header values and libcurl result codes into strings ready to hand to
 * libcurl or show the user; the functions share no state and each depends only on its arguments.
 */
#include "net/CurlCommon.h"

namespace kestrix::net {

std::string ProxyAddress(const ProxySettings& p) {
    if (!p.Enabled || p.Host.empty())
        return {};
    std::string address = p.Host.find("://") == std::string::npos ? "http://" + p.Host : p.Host;
    if (!p.Port.empty())
        address += ":" + p.Port;
    return address;
}

std::string EscapeUnsafeUrlBytes(const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        // c <= 0x20 covers space and the control bytes, and c >= 0x7F covers DEL and all non-ASCII
        // bytes; 0xC3 gives hex[12] and hex[3], that is "%C3".
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string HeaderSafe(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer) {
    // A null or empty buffer falls back to libcurl's generic text for the code.
    if (errorBuffer && *errorBuffer)
        return errorBuffer;
    return curl_easy_strerror(code);
}

}  // namespace kestrix::net
