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
    bool atEnd() const { return m_position >= m_text.size(); }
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
// Follows the JSON grammar over the loader's view without the reader's limits. Strings go to the reader
// itself, which checks their escapes and encoding as the loader does; each number is checked here and its
// range asked of the reader on its own; the nesting is followed on a stack of its own, however deep. So a
// text that is JSON but beyond those limits is told apart from one that is no JSON, in one pass.
class JsonGrammarCheck
{
public:
    explicit JsonGrammarCheck(std::string_view text) : m_view(text) {}

    JsonTextVerdict run()
    {
        // After an opening bracket or a separator a value is due; after a value, a separator or a closing
        // bracket.
        bool valueDone = false;
        for (;;)
        {
            skipSpace();
            if (!valueDone)
            {
                const char first = m_view.Peek();
                if (m_view.atEnd() || (first != '{' && first != '['))
                {
                    if (!scalar())
                        return JsonTextVerdict::NotJson;
                    valueDone = true;
                    continue;
                }
                m_view.Take();
                m_closing.push_back(first == '{' ? '}' : ']');
                m_deepest = std::max(m_deepest, m_closing.size());
                skipSpace();
                if (take(m_closing.back()))
                {
                    m_closing.pop_back();
                    valueDone = true;
                }
                else if (m_closing.back() == '}' && !key())
                    return JsonTextVerdict::NotJson;
                continue;
            }
            if (m_closing.empty())
                return m_view.atEnd() ? verdict() : JsonTextVerdict::NotJson;
            if (take(m_closing.back()))
            {
                m_closing.pop_back();
                continue;
            }
            if (!take(','))
                return JsonTextVerdict::NotJson;
            skipSpace();
            if (m_closing.back() == '}' && !key())
                return JsonTextVerdict::NotJson;
            valueDone = false;
        }
    }

private:
    JsonTextVerdict verdict() const
    {
        if (m_beyondADouble)
            return JsonTextVerdict::NumberBeyondADouble;
        if (m_deepest > kMaxJsonDepth)
            return JsonTextVerdict::NestingTooDeep;
        return JsonTextVerdict::Loadable;
    }

    bool next(char c) const { return !m_view.atEnd() && m_view.Peek() == c; }
    bool nextIsDigit() const { return !m_view.atEnd() && m_view.Peek() >= '0' && m_view.Peek() <= '9'; }
    bool take(char c)
    {
        if (!next(c))
            return false;
        m_view.Take();
        return true;
    }
    void skipSpace()
    {
        while (take(' '))
            ;
    }

    bool key()
    {
        if (!string())
            return false;
        skipSpace();
        return take(':');
    }

    bool scalar()
    {
        switch (m_view.atEnd() ? '\0' : m_view.Peek())
        {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool string()
    {
        if (!next('"'))
            return false;
        rapidjson::BaseReaderHandler<> ignore;
        return !m_reader
                    .Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseInsituFlag |
                           rapidjson::kParseStopWhenDoneFlag>(m_view, ignore)
                    .IsError();
    }

    bool word(std::string_view literal)
    {
        for (const char c : literal)
        {
            if (!take(c))
                return false;
        }
        return true;
    }

    // An optional minus, an integer part without leading zeros, a fraction, an exponent.
    bool number()
    {
        std::string text;
        const auto digits = [&]
        {
            const size_t before = text.size();
            while (nextIsDigit())
                text.push_back(m_view.Take());
            return text.size() > before;
        };
        if (next('-'))
            text.push_back(m_view.Take());
        if (next('0'))
            text.push_back(m_view.Take());
        else if (!digits())
            return false;
        if (next('.'))
        {
            text.push_back(m_view.Take());
            if (!digits())
                return false;
        }
        if (next('e') || next('E'))
        {
            text.push_back(m_view.Take());
            if (next('+') || next('-'))
                text.push_back(m_view.Take());
            if (!digits())
                return false;
        }
        rapidjson::StringStream in(text.c_str());
        rapidjson::BaseReaderHandler<> ignore;
        const rapidjson::ParseResult range = m_reader.Parse(in, ignore);
        m_beyondADouble = m_beyondADouble || range.Code() == rapidjson::kParseErrorNumberTooBig;
        return true;
    }

    LoaderView m_view;
    rapidjson::Reader m_reader;
    // The closing bracket of each container the view is in, innermost last.
    std::vector<char> m_closing;
    size_t m_deepest = 0;
    bool m_beyondADouble = false;
};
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

JsonTextVerdict judgeJsonText(std::string_view text)
{
    return JsonGrammarCheck(withoutByteOrderMark(text)).run();
}

std::wstring unreadableJsonReason(JsonTextVerdict verdict)
{
    switch (verdict)
    {
    case JsonTextVerdict::NumberBeyondADouble:
        return L"a number beyond the range of a double";
    case JsonTextVerdict::NestingTooDeep:
        return L"more than " + std::to_wstring(kMaxJsonDepth) + L" levels of nesting";
    case JsonTextVerdict::Loadable:
    case JsonTextVerdict::NotJson:
        break;
    }
    return {};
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
