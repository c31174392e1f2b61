// Service replies on arbitrary bytes: the first line of the input is the
// name looked up, the rest the reply.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/service/Reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view name = cut == std::string_view::npos ? input : input.substr(0, cut);
    const std::string_view body =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const auto lines = kestrix::SplitReply(body);
    std::size_t total = 0;
    for (const auto& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            std::abort();
        total += line.size();
    }
    if (total > body.size())
        std::abort();
    const std::string value = kestrix::ReplyValue(lines, name);
    if (value.size() > body.size())
        std::abort();
    (void)kestrix::ReplyValue(lines, "result");
    return 0;
}
