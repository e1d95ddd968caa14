#include "JsonFile.h"

#include "AtomicFile.h"
#include "StringUtils.h"
#include "dnFileSystem.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Counts brackets outside strings; deeper documents are refused before the recursive parser sees them.
bool nestingWithinLimit(std::string_view text)
{
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text)
    {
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

} // namespace

int readFileText(const std::wstring& path, std::string& content)
{
    content.clear();
    const int fd = ::open(toSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        // A path through a file ("a.json/b.json") names nothing that exists, as much as a missing one does.
        return errno == ENOENT || errno == ENOTDIR ? kJsonFileMissing : kJsonFileUnreadable;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxJsonFileBytes)
    {
        ::close(fd);
        return kJsonFileUnreadable;
    }
    char buffer[8192];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0)
    {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || content.size() + static_cast<size_t>(got) > kMaxJsonFileBytes)
        {
            ::close(fd);
            return kJsonFileUnreadable;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return kJsonSuccess;
}

const rapidjson::Value* findJsonMember(const rapidjson::Value& object, std::string_view key)
{
    if (!object.IsObject())
        return nullptr;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        if (std::string_view(member->name.GetString(), member->name.GetStringLength()) == key)
            return &member->value;
    }
    return nullptr;
}

JsonFile::JsonFile()
{
    m_document.SetObject();
}

void JsonFile::reset()
{
    // Swapping with a fresh document frees the old pool; SetObject alone would keep its memory.
    rapidjson::Document fresh;
    fresh.SetObject();
    m_document.Swap(fresh);
}

int JsonFile::load(const std::wstring& path)
{
    reset();
    m_text.clear();
    std::string content;
    const int read = readFileText(path, content);
    if (read != kJsonSuccess)
        return read;
    std::erase_if(content, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    m_text = std::move(content);
    // The parser would skip a byte-order mark and stop at a NUL byte as if the text ended there.
    if (m_text.starts_with("\xEF\xBB\xBF") || m_text.find('\0') != std::string::npos ||
        !nestingWithinLimit(m_text))
        return kJsonInvalid;
    // Texts go on to wide-text conversions that refuse malformed UTF-8, so it is refused here, once.
    m_document.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseValidateEncodingFlag>(m_text.data(),
                                                                                            m_text.size());
    if (m_document.HasParseError())
    {
        reset();
        return kJsonInvalid;
    }
    return kJsonSuccess;
}

namespace
{
// Reals in their shortest form that reads back as the same double, always with a digit after the point
// (1 prints as 1.0); the library's own writer sometimes spends a digit more. NaN and infinity are refused.
template <typename Base> class ShortestRealWriter : public Base
{
public:
    using Base::Base;

    bool Double(double value)
    {
        if (!std::isfinite(value))
            return false;
        char text[40];
        auto [end, error] = std::to_chars(text, text + sizeof(text) - 2, value);
        if (error != std::errc())
            return false;
        std::string_view written(text, static_cast<size_t>(end - text));
        if (written.find_first_of(".e") == std::string_view::npos)
        {
            *end++ = '.';
            *end++ = '0';
        }
        return Base::RawValue(text, static_cast<size_t>(end - text), rapidjson::kNumberType);
    }
};
} // namespace

bool JsonFile::serialize(std::string& out) const
{
    rapidjson::StringBuffer buffer;
    ShortestRealWriter<rapidjson::PrettyWriter<rapidjson::StringBuffer>> writer(buffer);
    writer.SetIndent(' ', 4);
    // The writer refuses NaN and infinity half-way through; such a text must never reach the file.
    if (!m_document.Accept(writer))
        return false;
    out = toCrLfLineEnds(std::string_view(buffer.GetString(), buffer.GetSize()));
    return true;
}

int JsonFile::save(const std::wstring& path) const
{
    std::string text;
    if (!serialize(text))
        return kJsonWriteFailed;
    return writeFileAtomically(path, text).failed ? kJsonWriteFailed : kJsonSuccess;
}

void JsonFile::addMember(rapidjson::Value& object, std::string_view key, rapidjson::Value& value)
{
    if (!object.IsObject())
        throw std::invalid_argument("JsonFile - members can only be added to an object");
    auto& allocator = m_document.GetAllocator();
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    object.AddMember(name, value, allocator);
}

void JsonFile::removeMember(rapidjson::Value& object, std::string_view key)
{
    if (!object.IsObject())
        return;
    // Indices rather than iterators: the member iterators compare ambiguously under C++20's reversed
    // operators.
    for (rapidjson::SizeType i = 0; i < object.MemberCount();)
    {
        const auto member = object.MemberBegin() + i;
        // EraseMember keeps the order of the others, where RemoveMember would move the last one up.
        if (std::string_view(member->name.GetString(), member->name.GetStringLength()) == key)
            object.EraseMember(member);
        else
            ++i;
    }
}

void JsonFile::addFloat(rapidjson::Value& object, std::string_view key, float value)
{
    // NaN and infinity stay in the document: the writers refuse them, so no invalid file is ever written.
    addMember(object, key, rapidjson::Value(static_cast<double>(value)).Move());
}

void JsonFile::addInt(rapidjson::Value& object, std::string_view key, int32_t value)
{
    addMember(object, key, rapidjson::Value(value).Move());
}

void JsonFile::addUint(rapidjson::Value& object, std::string_view key, uint32_t value)
{
    addMember(object, key, rapidjson::Value(value).Move());
}

void JsonFile::addString(rapidjson::Value& object, std::string_view key, std::string_view value)
{
    rapidjson::Value text(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                          m_document.GetAllocator());
    addMember(object, key, text);
}

void JsonFile::addWString(rapidjson::Value& object, std::string_view key, std::wstring_view value)
{
    addString(object, key, wstringToUtf8(value));
}

void JsonFile::addValue(rapidjson::Value& object, std::string_view key, rapidjson::Value& value)
{
    addMember(object, key, value);
}

void JsonFile::addBool(rapidjson::Value& object, std::string_view key, uint8_t value)
{
    addMember(object, key, rapidjson::Value(value != 0).Move());
}

void JsonFile::addInt64(rapidjson::Value& object, std::string_view key, int64_t value)
{
    addMember(object, key, rapidjson::Value(value).Move());
}

void JsonFile::addUint64(rapidjson::Value& object, std::string_view key, uint64_t value)
{
    addMember(object, key, rapidjson::Value(value).Move());
}

void JsonFile::addUintArray(rapidjson::Value& object, std::string_view key,
                            const std::vector<uint32_t>& values)
{
    auto& allocator = m_document.GetAllocator();
    rapidjson::Value array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(values.size()), allocator);
    for (uint32_t v : values)
        array.PushBack(v, allocator);
    addMember(object, key, array);
}

std::optional<std::string> JsonFile::toString() const
{
    rapidjson::StringBuffer buffer;
    ShortestRealWriter<rapidjson::Writer<rapidjson::StringBuffer>> writer(buffer);
    if (!m_document.Accept(writer))
        return std::nullopt;
    return std::string(buffer.GetString(), buffer.GetSize());
}

int getJsonString(const rapidjson::Value& object, std::string_view key, std::wstring& out)
{
    const rapidjson::Value* member = findJsonMember(object, key);
    if (member == nullptr)
        return kJsonMemberMissing;
    if (!member->IsString())
        return kJsonMemberWrongType;
    out = utf8ToWString(std::string_view(member->GetString(), member->GetStringLength()));
    return kJsonMemberFound;
}

int getJsonBoolInt(const rapidjson::Value& object, std::string_view key, bool& out)
{
    const rapidjson::Value* member = findJsonMember(object, key);
    if (member == nullptr)
        return kJsonMemberMissing;
    if (!member->IsInt())
        return kJsonMemberWrongType;
    out = member->GetInt() != 0;
    return kJsonMemberFound;
}
