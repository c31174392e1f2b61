/*
 * Checks SplitReply and ReplyValue. SplitReply breaks a service reply into lines at LF, CR or CRLF
 * and stops at the first NUL. ReplyValue returns the text after the first '=' on the first line
 * whose name matches, ignoring ASCII case, without trimming.
 */
#include <gtest/gtest.h>

#include "core/service/Reply.h"

namespace kestrix {
namespace {

using Lines = std::vector<std::string>;

TEST(Reply, SplitReply) {
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"result=OK", {"result=OK"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {std::string("a=1\nb=2\0c=3\n", 12), {"a=1", "b=2"}},
        {std::string("\0result=OK", 10), {}},
    };
    // A final line break adds no empty line. A lone CR after LF counts as a second break. Anything
    // from a NUL onward is dropped, so a leading NUL gives no lines at all.
    for (const auto& [body, want] : cases)
        EXPECT_EQ(SplitReply(body), want) << body;
}

TEST(Reply, ReplyValue) {
    const Lines reply = SplitReply(
        "Result=OK \r\nresult=second\r\nresult\r\nanv=abcd=ef\r\n=empty name\r\n"
        "Descr= padded \r\nlosen=\r\n\xc9T\xc9=high\r\n");
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"result", "OK "},  // capital R matches; the first line wins; untrimmed
        {"RESULT", "OK "},     {"anv", "abcd=ef"},  // value runs past further "="
        {"descr", " padded "}, {"losen", ""},         {"missing", ""},   {"", "empty name"},
        {"res", ""},           {"\xc9T\xc9", "high"}, {"\xe9t\xe9", ""},  // only ASCII letters fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyValue(reply, c.name), c.want) << c.name;

    // A bare name with no '=' yields empty text, as does an empty reply.
    EXPECT_EQ(ReplyValue(SplitReply("result\nx=1"), "result"), "");
    EXPECT_EQ(ReplyValue({}, "result"), "");
    EXPECT_NE(ReplyValue(reply, "result").find("OK"), std::string::npos);
    // Only the name ignores case; the value comes back as sent, so "ok" does not contain "OK".
    EXPECT_EQ(ReplyValue(SplitReply("result=ok"), "result").find("OK"), std::string::npos);
}

}  // namespace
}  // namespace kestrix
