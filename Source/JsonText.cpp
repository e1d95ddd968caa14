#include "JsonText.h"

#include "JsonFile.h"

#include <algorithm>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>

namespace
{
bool droppedByLoader(char c)
{
    return c == '\n' || c == '\r' || c == '\t';
}

// Hands the parser the text as the loader would after dropping line breaks and tabs, without copying it.
class LoaderView
{
public:
    using Ch = char;

    explicit LoaderView(std::string_view text) : m_text(text) { skipDropped(); }

    Ch Peek() const { return m_position < m_text.size() ? m_text[m_position] : '\0'; }
    Ch Take()
    {
        const Ch c = Peek();
        if (m_position < m_text.size())
            ++m_position;
        skipDropped();
        return c;
    }
    size_t Tell() const { return m_position; }
    // Parsed "in place", the parser hands each decoded string to these instead of copying it onto its own
    // stack: a check of a LUT of 60 MB then needs no memory of that size. Only the length is kept.
    Ch* PutBegin()
    {
        m_putCount = 0;
        return &m_sink;
    }
    void Put(Ch) { ++m_putCount; }
    void Flush() {}
    size_t PutEnd(Ch*) { return m_putCount; }

private:
    void skipDropped()
    {
        while (m_position < m_text.size() && droppedByLoader(m_text[m_position]))
            ++m_position;
    }

    std::string_view m_text;
    size_t m_position = 0;
    Ch m_sink = '\0';
    size_t m_putCount = 0;
};

// Counts brackets outside strings; deeper documents are refused before the recursive parser sees them.
bool nestingWithinLimit(std::string_view text)
{
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
        if (droppedByLoader(c))
            continue;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

// Walks a text that the loader accepts, stepping over the bytes it drops as the parser never sees them.
class RootScanner
{
public:
    explicit RootScanner(std::string_view text) : m_text(text) {}

    bool members(std::vector<JsonMemberSpan>& out)
    {
        out.clear();
        skipSpace();
        if (next() != '{')
            return false;
        ++m_position;
        skipSpace();
        if (next() == '}')
            return true;
        for (;;)
        {
            JsonMemberSpan member;
            member.start = m_position;
            if (next() != '"' || !skipString())
                return false;
            member.name = jsonStringValue(m_text.substr(member.start, m_position - member.start));
            skipSpace();
            if (next() != ':')
                return false;
            ++m_position;
            skipSpace();
            member.valueStart = m_position;
            member.valueIsString = next() == '"';
            if (!skipValue())
                return false;
            member.end = m_end;
            out.push_back(std::move(member));
            skipSpace();
            const char separator = next();
            ++m_position;
            if (separator == '}')
                return true;
            if (separator != ',')
                return false;
            skipSpace();
        }
    }

private:
    // The next byte the parser would see; m_position moves onto it.
    char next()
    {
        while (m_position < m_text.size() && droppedByLoader(m_text[m_position]))
            ++m_position;
        return m_position < m_text.size() ? m_text[m_position] : '\0';
    }
    void take()
    {
        ++m_position;
        m_end = m_position;
    }
    void skipSpace()
    {
        while (m_position < m_text.size() &&
               (m_text[m_position] == ' ' || droppedByLoader(m_text[m_position])))
            ++m_position;
    }
    bool skipString()
    {
        take();
        for (char c = next(); c != '\0'; c = next())
        {
            take();
            if (c == '"')
                return true;
            if (c == '\\')
            {
                if (next() == '\0')
                    return false;
                take();
            }
        }
        return false;
    }
    bool skipValue()
    {
        const char first = next();
        if (first == '"')
            return skipString();
        if (first != '{' && first != '[')
        {
            // A number or a literal runs to the next delimiter.
            const size_t start = m_position;
            for (char c = next(); c != '\0' && c != ',' && c != '}' && c != ']' && c != ' '; c = next())
                take();
            return m_end > start;
        }
        size_t depth = 0;
        for (char c = next(); c != '\0'; c = next())
        {
            if (c == '"')
            {
                if (!skipString())
                    return false;
                continue;
            }
            take();
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    std::string_view m_text;
    size_t m_position = 0;
    size_t m_end = 0;
};
// One past the JSON number that starts at `start`: an optional minus, digits, a fraction, an exponent.
size_t numberEnd(std::string_view text, size_t start)
{
    size_t at = start;
    const auto digits = [&]
    {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    digits();
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        digits();
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        digits();
    }
    return at;
}
} // namespace

bool isLoadableJsonText(std::string_view text)
{
    const size_t first = std::find_if_not(text.begin(), text.end(), droppedByLoader) - text.begin();
    // The parser would skip a byte-order mark and stop at a NUL byte as if the text ended there.
    if (text.substr(first).starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos ||
        !nestingWithinLimit(text))
        return false;
    LoaderView view(text);
    rapidjson::BaseReaderHandler<> ignore;
    rapidjson::Reader reader;
    // Texts go on to wide-text conversions that refuse malformed UTF-8, so it is refused here, once.
    return !reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag>(view, ignore)
                .IsError();
}

bool isJsonText(std::string_view text)
{
    text = withoutByteOrderMark(text);
    if (text.find('\0') != std::string_view::npos)
        return false;
    // The reader refuses a number beyond a double's range, which JSON allows: such a number is read again as
    // 0, for a bounded number of them.
    constexpr int kMaxNumbersBeyondADouble = 64;
    std::string copy;
    std::string_view current = text;
    for (int round = 0; round <= kMaxNumbersBeyondADouble; ++round)
    {
        LoaderView view(current);
        rapidjson::BaseReaderHandler<> ignore;
        rapidjson::Reader reader;
        // Iterative, so no depth reaches the stack.
        const rapidjson::ParseResult result =
            reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag |
                         rapidjson::kParseIterativeFlag>(view, ignore);
        if (!result.IsError())
            return true;
        if (result.Code() != rapidjson::kParseErrorNumberTooBig)
            return false;
        const size_t start = result.Offset();
        const size_t end = numberEnd(current, start);
        if (end == start)
            return false;
        std::string next(current.substr(0, start));
        next.append("0").append(current.substr(end));
        copy = std::move(next);
        current = copy;
    }
    return false;
}

std::string_view withoutByteOrderMark(std::string_view text)
{
    if (text.starts_with(kUtf8ByteOrderMark))
        text.remove_prefix(kUtf8ByteOrderMark.size());
    return text;
}

bool findRootMembers(std::string_view text, std::vector<JsonMemberSpan>& members)
{
    return RootScanner(text).members(members);
}

std::string jsonStringValue(std::string_view span)
{
    std::string literal;
    literal.reserve(span.size());
    std::copy_if(span.begin(), span.end(), std::back_inserter(literal),
                 [](char c) { return !droppedByLoader(c); });
    if (literal.find('\\') == std::string::npos)
        return literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string();
    rapidjson::Document value;
    value.Parse(literal.data(), literal.size());
    if (value.HasParseError() || !value.IsString())
        return {};
    return std::string(value.GetString(), value.GetStringLength());
}
