/*
 * Turns a target's request text or template page into the data to send by putting the User
 * record's values in place of ZOV placeholders, then encodes the result for a request. Request
 * texts are filled with exact-case matches and cut to their first line. Template pages are filled
 * line by line, ignoring case, and written to disk. A progress callback receives positions that
 * follow the placeholder table's order, and the category helpers append a parameter picked from a
 * "&ZOV"-separated map.
 */
#include "core/submit/RequestBuilder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/submit/TextLines.h"

namespace kestrix {

namespace {

// Only A to Z are folded, so bytes outside ASCII compare as they are.
constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// First position at or after `from` where `token` occurs ignoring ASCII case.
std::size_t FindIgnoringCase(std::string_view text, std::string_view token, std::size_t from) {
    if (token.empty() || token.size() > text.size())
        return std::string_view::npos;
    auto it =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), token.begin(),
                    token.end(), [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// Searches the original text each time, never the growing result. A value that contains the token
// is therefore not replaced again: ZOVURL with the value "x/ZOVURL" is replaced once.
template <typename Find>
std::string ReplaceAll(const std::string& text, std::string_view token, std::string_view value,
                       Find find) {
    if (token.empty())
        return text;
    std::size_t at = find(text, token, 0);
    if (at == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + value.size());
    std::size_t from = 0;
    while (at != std::string::npos) {
        out.append(text, from, at - from);
        out += value;
        from = at + token.size();
        at = find(text, token, from);
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::size_t FindExact(std::string_view text, std::string_view token, std::size_t from) {
    return text.find(token, from);
}

// Keeps only the text before the first CR or LF: "a=1\r\nb=2" becomes "a=1".
std::string FirstLine(std::string text) {
    // Two memchr scans: find_first_of would call memchr once per byte.
    std::size_t cut = text.size();
    if (const void* cr = std::memchr(text.data(), '\r', cut))
        cut = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    // The LF search is limited to the part before any CR, so whichever break comes first decides.
    if (const void* lf = std::memchr(text.data(), '\n', cut))
        cut = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    text.resize(cut);
    return text;
}

// Progress position after placeholder k (0-based), or 0 for none.
int StepAfter(std::size_t k, bool page) {
    // ZOVURL reports 3 and ZOVEMAIL reports nothing. ZOVJUNKEMAIL through ZOVCOUNTRY report their
    // index plus 2, and the last two report only while a page is filled.
    if (k == 0)
        return 3;
    if (k == 1)
        return 0;
    if (k <= 15)
        return static_cast<int>(k) + 2;  // ZOVJUNKEMAIL 4 .. ZOVCOUNTRY 17
    if (page)
        return static_cast<int>(k) + 2;  // ZOVCATEGORY 18, ZOVLANGUAGE 19
    return 0;
}

}  // namespace

// Each entry's index is the k used by FillPlaceholders and StepAfter, so inserting or moving a row
// shifts the progress positions reported.
const std::array<Placeholder, 18>& Placeholders() {
    static const std::array<Placeholder, 18> table{{
        {"ZOVURL", "URL", &User::URL},
        {"ZOVEMAIL", "Email", &User::Email},
        {"ZOVJUNKEMAIL", "Junk", &User::Junk},
        {"ZOVTYPE", "Type", &User::Type},
        {"ZOVFNAME", "Fname", &User::Fname},
        {"ZOVLNAME", "Lname", &User::Lname},
        {"ZOVTITLE", "Title", &User::Title},
        {"ZOVDESCR", "Description", &User::Description},
        {"ZOVKEYWORDS", "Keywords", &User::Keywords},
        {"ZOVCOMPANY", "Company", &User::Company},
        {"ZOVPHONE", "Phone", &User::Phone},
        {"ZOVADDRESS", "Address", &User::Address},
        {"ZOVCITY", "City", &User::City},
        {"ZOVSTATE", "State", &User::State},
        {"ZOVZIP", "Zip", &User::Zip},
        {"ZOVCOUNTRY", "Country", &User::Country},
        {"ZOVCATEGORY", "Category", &User::Category},
        {"ZOVLANGUAGE", "Language", &User::Language},
    }};
    return table;
}

const std::array<CategoryKey, 19>& CategoryKeys() {
    static const std::array<CategoryKey, 19> table{{
        {"Autos", "ZOVAUTOS"},
        {"Careers", "ZOVCAREERS"},
        {"Classifieds/Auctions", "ZOVCLASS"},
        {"Computers/Internet", "ZOVCOMP"},
        {"Education", "ZOVEDU"},
        {"Entertainment", "ZOVENTER"},
        {"Games", "ZOVGAMES"},
        {"Health", "ZOVHEALTH"},
        {"Home/Real Estate", "ZOVHOME"},
        {"Lifestyle", "ZOVLIFESTYLE"},
        {"Local", "ZOVLOCAL"},
        {"Money/Investing", "ZOVMONEY"},
        {"News", "ZOVNEWS"},
        {"People/Chat", "ZOVPEOPLE"},
        {"Shopping", "ZOVSHOPPING"},
        {"Small Business", "ZOVSMALLBUS"},
        {"Sports", "ZOVSPORTS"},
        {"Travel", "ZOVTRAVEL"},
        {"Other", "ZOVOTHER"},
    }};
    return table;
}

std::string ReplaceToken(const std::string& text, std::string_view token, std::string_view value) {
    return FirstLine(ReplaceAll(text, token, value, FindExact));
}

// Here the whole text is kept, and its lines are rejoined with JoinLinesCrLf after the
// replacement.
std::string ReplaceTokenInText(const std::string& text, std::string_view token,
                               std::string_view value) {
    return JoinLinesCrLf(SplitLines(ReplaceAll(text, token, value, FindExact)));
}

std::string FillPlaceholders(const std::string& text, const User& user,
                             const ProgressFn& progress) {
    std::string out = text;
    const auto& table = Placeholders();
    for (std::size_t k = 0; k < table.size(); ++k) {
        // ReplaceToken always cuts to the first line. After the first pass the result is only the
        // first line of `text`, whether or not ZOVURL occurs in it, and a value holding a line
        // break ends the text there.
        out = ReplaceToken(out, table[k].Token, user.*(table[k].Member));
        if (int step = StepAfter(k, false); step != 0 && progress)
            progress(step);
    }
    return out;
}

void FillPlaceholdersInPage(std::vector<std::string>& lines, const User& user,
                            const ProgressFn& progress) {
    const auto& table = Placeholders();
    for (std::size_t k = 0; k < table.size(); ++k) {
        // Matching ignores case here, so "zovurl" in a page is filled too. Each line is filled on
        // its own.
        for (std::string& line : lines)
            line = ReplaceAll(line, table[k].Token, user.*(table[k].Member), FindIgnoringCase);
        if (int step = StepAfter(k, true); step != 0 && progress)
            progress(step);
    }
}

bool FillTemplateFile(const std::string& src, const std::string& dst, const User& user,
                      const ProgressFn& progress, std::string* error) {
    auto report = [&](int position) {
        if (progress)
            progress(position);
    };
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        report(0);
        return false;
    };
    std::error_code ec;
    // Progress runs 1 after this check, 2 after reading, 3 to 19 while filling, 20 when written,
    // then 0. Any failure reports 0 at once.
    if (!std::filesystem::is_regular_file(src, ec))
        return fail("Cannot find " + src + ".");
    report(1);
    std::ifstream in(src, std::ios::binary);
    if (!in)
        return fail("Cannot open " + src + ".");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("Cannot read " + src + ".");
    std::vector<std::string> lines = SplitLines(bytes);
    report(2);

    FillPlaceholdersInPage(lines, user, progress);

    const std::string page = JoinLinesCrLf(lines);
    // The page goes to dst + ".tmp" first, and only a successful rename replaces dst. A failed
    // write therefore leaves the old dst in place, and the temp file is removed.
    const std::string temp = dst + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail("Cannot create " + dst + ".");
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return fail("Cannot write " + dst + ".");
        }
    }
    // ec still holds the result of the existence check, but rename resets it, so afterwards it
    // reflects only the rename.
    std::filesystem::rename(temp, dst, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return fail("Cannot replace " + dst + ".");
    }
    report(20);
    report(0);
    if (error)
        error->clear();
    return true;
}

std::string CategoryMapEntry(std::string_view map, std::string_view key) {
    if (key.empty())
        return {};
    // Uses the key's first occurrence anywhere in the map, and the entry runs to the next "&ZOV"
    // or to the map's end. For example, map "ZOVAUTOS=12&ZOVCOMP=7" with key "ZOVAUTOS" gives
    // "ZOVAUTOS=12".
    const std::size_t start = map.find(key);
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = map.find("&ZOV", start + key.size());
    return std::string(map.substr(start, end == std::string_view::npos ? end : end - start));
}

namespace {
// The value of a "key=value" entry: the text behind its first "=".
std::string EntryValue(const std::string& entry) {
    const std::size_t eq = entry.find('=');
    return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}
}  // namespace

std::string AddCategoryParameter(const std::string& request, std::string_view map,
                                 std::string_view category) {
    const std::string nameEntry = CategoryMapEntry(map, kCategoryNameKey);
    if (nameEntry.empty())
        return request;
    std::string chosen;
    for (const CategoryKey& ck : CategoryKeys()) {
        if (ck.Category == category) {
            chosen = EntryValue(CategoryMapEntry(map, ck.Key));
            break;
        }
    }
    // A category without a key, or whose key is absent from the map, still appends the parameter
    // with an empty value: "q=1" with name value "cat" gives "q=1&cat=".
    return request + "&" + EntryValue(nameEntry) + "=" + chosen;
}

std::string EncodeRequest(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Built once: letters, digits and -./&=:_ pass through unchanged, so the separators of a
    // formed query survive encoding.
    static const auto kKeep = [] {
        std::array<bool, 256> keep{};
        for (int c = 'A'; c <= 'Z'; ++c)
            keep[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            keep[c] = true;
        for (int c = '0'; c <= '9'; ++c)
            keep[c] = true;
        for (unsigned char c : std::string_view("-./&=:_"))
            keep[c] = true;
        return keep;
    }();
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (kKeep[c]) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace kestrix
