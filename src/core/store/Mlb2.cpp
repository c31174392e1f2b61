#include "core/store/Mlb2.h"

#include "core/store/AtomicFile.h"

#include <array>
#include <bitset>
#include <cstring>
#include <utility>

namespace kestrix {

// Rows are kept short: a row holds values up to its last set slot only, and a
// missing slot reads as unset. Every row still behaves as holding FieldCount
// values, but a file of many short lines under a wide header costs memory in
// proportion to its bytes, not to lines times fields.

namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';

enum class TokenEnd { Separator, LineFeed, EndOfFile };

// Bytes that end a run of plain characters outside quotes.
constexpr std::array<bool, 256> MakeSpecial() {
    std::array<bool, 256> t{};
    t[static_cast<unsigned char>(kQuote)] = true;
    t[static_cast<unsigned char>(kSeparator)] = true;
    t[' '] = true;
    t['\r'] = true;
    t['\n'] = true;
    return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

inline bool IsSpecial(char c) {
    return kSpecial[static_cast<unsigned char>(c)];
}

class TokenReader {
public:
    explicit TokenReader(std::string_view bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool AtEnd() const { return p_ == end_; }

    // Reads one token into text; quoted tells whether it held a quoted stretch.
    TokenEnd Next(std::string& text, bool& quoted) {
        text.clear();
        quoted = false;
        while (p_ < end_) {
            const char c = *p_;
            if (c == kQuote) {
                quoted = true;
                ++p_;
                ReadQuoted(text);
                continue;
            }
            switch (c) {
                case ' ':
                case '\r':
                    ++p_;
                    break;
                case kSeparator:
                    ++p_;
                    return TokenEnd::Separator;
                case '\n':
                    ++p_;
                    return TokenEnd::LineFeed;
                default: {
                    const char* start = p_;
                    while (p_ < end_ && !IsSpecial(*p_)) {
                        ++p_;
                    }
                    text.append(start, p_);
                }
            }
        }
        return TokenEnd::EndOfFile;
    }

private:
    // After an opening quote: up to the quote that ends the stretch, with
    // doubled quotes read as one. The end of the bytes ends it too, and what
    // was read so far is kept.
    void ReadQuoted(std::string& text) {
        for (;;) {
            const void* hit = std::memchr(p_, kQuote, static_cast<size_t>(end_ - p_));
            if (hit == nullptr) {
                text.append(p_, end_);
                p_ = end_;
                return;
            }
            const char* q = static_cast<const char*>(hit);
            text.append(p_, q);
            p_ = q + 1;
            if (p_ < end_ && *p_ == kQuote) {
                text.push_back(kQuote);
                ++p_;
                continue;
            }
            return;
        }
    }

    const char* p_;
    const char* end_;
};

// Appends text with quotes doubled and every bare line feed written as CR LF.
// A line feed that already follows a CR is written as it is, so values
// holding CR LF keep their bytes through any number of saves and loads.
void AppendEscaped(std::string& out, std::string_view text) {
    // Most values hold neither byte: two memchr scans settle that quickly.
    if (std::memchr(text.data(), kQuote, text.size()) == nullptr &&
        std::memchr(text.data(), '\n', text.size()) == nullptr) {
        out.append(text);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kQuote) {
            out.append(text, start, i + 1 - start);
            out.push_back(kQuote);
            start = i + 1;
        } else if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out.append(text, start, i - start);
            out.append("\r\n");
            start = i + 1;
        }
    }
    out.append(text, start, text.size() - start);
}

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back(kQuote);
    AppendEscaped(out, text);
    out.push_back(kQuote);
}

// A value of a "FLOAT" field goes to the file without quotes only when the
// reader gives back the same bytes; anything else is quoted so that commas,
// spaces, quotes and line breaks are not lost or split into other columns.
bool SafeUnquoted(std::string_view text) {
    for (char c : text) {
        if (IsSpecial(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

long TMlb2::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool TMlb2::LoadFromFile(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, &lastFileError_)) {
        return false;
    }
    LoadFromBytes(bytes);
    return true;
}

void TMlb2::LoadFromBytes(const std::string& bytes) {
    Clear();
    TokenReader reader(bytes);
    std::string token;
    bool quoted = false;

    // Header: every non-empty name makes a field; empty names are skipped.
    TokenEnd end = TokenEnd::Separator;
    while (end == TokenEnd::Separator) {
        end = reader.Next(token, quoted);
        if (!token.empty()) {
            AddField(token);
        }
    }

    // Values of a line are gathered in a scratch row and moved into a row of
    // the exact size when the line ends.
    const size_t fieldCount = names_.size();
    Row scratch(fieldCount);
    while (!reader.AtEnd()) {
        size_t pos = 0;
        size_t used = 0;
        do {
            end = reader.Next(token, quoted);
            if (pos == 0 && fieldCount > 0) {
                // The first value of the line read last decides the first
                // field's type; an empty quoted value leaves it as it is.
                if (!token.empty()) {
                    types_[0] = quoted ? FieldType::String : FieldType::Float;
                } else if (!quoted) {
                    types_[0] = FieldType::String;
                }
            }
            if (!token.empty() && pos < fieldCount) {
                scratch[pos].emplace(token);
                used = pos + 1;
            }
            ++pos;
        } while (end == TokenEnd::Separator);
        Row& row = rows_.emplace_back();
        row.reserve(used);
        for (size_t i = 0; i < used; ++i) {
            row.push_back(std::move(scratch[i]));
            scratch[i].reset();
        }
    }
    current_ = RowCount();
}

std::string TMlb2::SaveToBytes() const {
    std::string out;
    if (names_.empty()) {
        return out;
    }
    size_t estimate = 0;
    for (const auto& name : names_) {
        estimate += name.size() + 3;
    }
    for (const auto& row : rows_) {
        estimate += 3 * names_.size() + 2;
        for (const auto& v : row) {
            if (v) {
                estimate += v->size();
            }
        }
    }
    out.reserve(estimate + estimate / 16);

    for (size_t i = 0; i < names_.size(); ++i) {
        if (i > 0) {
            out.push_back(kSeparator);
        }
        AppendQuoted(out, names_[i]);
    }
    out.append("\r\n");

    static const std::string kEmpty;
    for (const auto& row : rows_) {
        for (size_t i = 0; i < names_.size(); ++i) {
            if (i > 0) {
                out.push_back(kSeparator);
            }
            const std::string& v = i < row.size() && row[i] ? *row[i] : kEmpty;
            if (types_[i] == FieldType::Float && SafeUnquoted(v)) {
                out.append(v);
            } else {
                AppendQuoted(out, v);
            }
        }
        out.append("\r\n");
    }
    return out;
}

bool TMlb2::SaveToFile(const std::string& path) {
    if (!WriteFileAtomically(path, SaveToBytes(), &lastFileError_)) {
        return false;
    }
    if (!rows_.empty()) {
        current_ = RowCount();
    }
    return true;
}

void TMlb2::AddField(const std::string& name) {
    // Rows need no change: a slot past a row's end reads as unset.
    names_.push_back(name);
    types_.push_back(FieldType::String);
}

void TMlb2::AddRow() {
    rows_.emplace_back();
}

bool TMlb2::DeleteRow() {
    if (!ValidRow(current_)) {
        GoLast();
        return false;
    }
    rows_.erase(rows_.begin() + (current_ - 1));
    if (current_ > RowCount() && !rows_.empty()) {
        current_ = RowCount();
    }
    return true;
}

bool TMlb2::GoToRow(long n) {
    if (!ValidRow(n)) {
        return false;
    }
    current_ = n;
    return true;
}

bool TMlb2::GoLast() {
    if (rows_.empty()) {
        return false;
    }
    current_ = RowCount();
    return true;
}

long TMlb2::RowCount() const {
    return static_cast<long>(rows_.size());
}

long TMlb2::FieldCount() const {
    return static_cast<long>(names_.size());
}

long TMlb2::CurrentRow() const {
    return current_;
}

std::optional<std::string> TMlb2::GetValue(const std::string& field) const {
    const long i = FieldIndex(field);
    if (i < 0 || !ValidRow(current_)) {
        return std::nullopt;
    }
    const Row& row = rows_[current_ - 1];
    if (static_cast<size_t>(i) >= row.size()) {
        return std::nullopt;
    }
    return row[i];
}

std::string TMlb2::Value(const std::string& field) const {
    return GetValue(field).value_or("");
}

bool TMlb2::SetValue(const std::string& field, const std::string& value) {
    const long i = FieldIndex(field);
    if (i < 0 || !ValidRow(current_)) {
        return false;
    }
    Row& row = rows_[current_ - 1];
    if (static_cast<size_t>(i) >= row.size()) {
        row.resize(i + 1);
    }
    row[i] = value;
    return true;
}

bool TMlb2::SavePosition() {
    savedPosition_ = current_;
    return ValidRow(current_);
}

bool TMlb2::RestorePosition() {
    if (!ValidRow(savedPosition_)) {
        return false;
    }
    current_ = savedPosition_;
    return true;
}

bool TMlb2::InitSearch(int direction) {
    direction_ = direction == Backward ? Backward : Forward;
    if (rows_.empty()) {
        return false;
    }
    searching_ = true;
    return true;
}

namespace {

using ByteSet = std::bitset<256>;

// One step of a compiled "LIKE" pattern: a run of any length, or one byte
// out of a set.
struct LikeStep {
    bool anyRun = false;
    ByteSet bytes;
};

std::vector<LikeStep> CompileLike(std::string_view pattern) {
    std::vector<LikeStep> steps;
    const size_t n = pattern.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        LikeStep step;
        if (c == '*') {
            ++i;
            if (steps.empty() || !steps.back().anyRun) {
                step.anyRun = true;
                steps.push_back(step);
            }
            continue;
        }
        if (c == '?') {
            step.bytes.set();
            ++i;
        } else if (c == '#') {
            for (char d = '0'; d <= '9'; ++d) {
                step.bytes.set(static_cast<unsigned char>(d));
            }
            ++i;
        } else if (c == '[') {
            // The first byte after "[" or "[!" belongs to the set even if it
            // is "]"; a "-" first or last in the set stands for itself. An
            // unclosed "[" is a plain byte.
            size_t start = i + 1;
            bool invert = false;
            if (start < n && pattern[start] == '!') {
                invert = true;
                ++start;
            }
            const size_t close = start < n ? pattern.find(']', start + 1) : std::string_view::npos;
            if (close == std::string_view::npos) {
                step.bytes.set(c);
                ++i;
            } else {
                for (size_t m = start; m < close;) {
                    const unsigned char lo = static_cast<unsigned char>(pattern[m]);
                    if (m + 2 < close && pattern[m + 1] == '-') {
                        const unsigned char hi = static_cast<unsigned char>(pattern[m + 2]);
                        for (unsigned b = lo; b <= hi; ++b) {
                            step.bytes.set(b);
                        }
                        m += 3;
                    } else {
                        step.bytes.set(lo);
                        ++m;
                    }
                }
                if (invert) {
                    step.bytes.flip();
                }
                i = close + 1;
            }
        } else {
            step.bytes.set(c);
            ++i;
        }
        steps.push_back(step);
    }
    return steps;
}

// Greedy match with one remembered run: every step but a run takes exactly
// one byte, so going back to the last run is enough and the cost stays at
// value length times pattern length.
bool MatchSteps(std::string_view value, const std::vector<LikeStep>& steps) {
    const size_t n = value.size();
    const size_t m = steps.size();
    size_t v = 0;
    size_t s = 0;
    size_t runStep = std::string_view::npos;
    size_t runValue = 0;
    while (v < n) {
        if (s < m && !steps[s].anyRun &&
            steps[s].bytes.test(static_cast<unsigned char>(value[v]))) {
            ++v;
            ++s;
        } else if (s < m && steps[s].anyRun) {
            runStep = s++;
            runValue = v;
        } else if (runStep != std::string_view::npos) {
            s = runStep + 1;
            v = ++runValue;
        } else {
            return false;
        }
    }
    while (s < m && steps[s].anyRun) {
        ++s;
    }
    return s == m;
}

bool IsLikeOperator(const std::string& op) {
    static constexpr char kLike[] = "LIKE";
    if (op.size() != 4) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        char c = op[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != kLike[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern) {
    return MatchSteps(value, CompileLike(pattern));
}

bool TMlb2::Seek(const std::string& field, const std::string& op, const std::string& value) {
    if (rows_.empty()) {
        return false;
    }
    enum class Op { Equal, Less, Greater, LessEqual, GreaterEqual, Like, None };
    Op kind = Op::None;
    if (op == "=") {
        kind = Op::Equal;
    } else if (op == "<") {
        kind = Op::Less;
    } else if (op == ">") {
        kind = Op::Greater;
    } else if (op == "<=") {
        kind = Op::LessEqual;
    } else if (op == ">=") {
        kind = Op::GreaterEqual;
    } else if (IsLikeOperator(op)) {
        kind = Op::Like;
    }
    std::vector<LikeStep> like;
    if (kind == Op::Like) {
        like = CompileLike(value);
    }

    const long start = current_;
    const long step = direction_ == Backward ? -1 : 1;
    long row;
    if (current_ == 0) {
        row = step > 0 ? 1 : 0;
    } else {
        row = searching_ ? current_ : current_ + step;
    }
    searching_ = false;

    const long index = FieldIndex(field);
    static const std::string kEmpty;
    for (; row >= 1 && row <= RowCount(); row += step) {
        const Row& r = rows_[row - 1];
        const std::string& v =
            index >= 0 && static_cast<size_t>(index) < r.size() && r[index] ? *r[index] : kEmpty;
        const int cmp = kind == Op::Like || kind == Op::None ? 0 : v.compare(value);
        bool hit = false;
        switch (kind) {
            case Op::Equal:
                hit = cmp == 0;
                break;
            case Op::Less:
                hit = cmp < 0;
                break;
            case Op::Greater:
                hit = cmp > 0;
                break;
            case Op::LessEqual:
                hit = cmp <= 0;
                break;
            case Op::GreaterEqual:
                hit = cmp >= 0;
                break;
            case Op::Like:
                hit = MatchSteps(v, like);
                break;
            case Op::None:
                break;
        }
        if (hit) {
            current_ = row;
            return true;
        }
    }
    current_ = start;
    return false;
}

bool TMlb2::EndSearch() {
    if (rows_.empty()) {
        return false;
    }
    if (!ValidRow(current_)) {
        current_ = RowCount();
    }
    searching_ = false;
    return true;
}

void TMlb2::Clear() {
    names_.clear();
    types_.clear();
    rows_.clear();
    current_ = 0;
}

std::string TMlb2::GetValueAt(long fieldPos, long row) {
    if (!GoToRow(row) || fieldPos < 1 || fieldPos > FieldCount()) {
        return {};
    }
    const Row& r = rows_[row - 1];
    if (static_cast<size_t>(fieldPos - 1) >= r.size() || !r[fieldPos - 1]) {
        return {};
    }
    return *r[fieldPos - 1];
}

const std::vector<std::string>& TMlb2::FieldNames() const {
    return names_;
}

TMlb2::FieldType TMlb2::TypeOf(long fieldPos) const {
    if (fieldPos < 1 || fieldPos > FieldCount()) {
        return FieldType::String;
    }
    return types_[fieldPos - 1];
}

}  // namespace kestrix
