/*
 * Loads, edits and writes one JSON document bound to a file. load reads the bytes through
 * readFileText, strips a leading byte-order mark and every line feed, carriage return and tab,
 * checks the text with isLoadableJsonText, then parses it with encoding validation; whenever it
 * fails, the document is an empty object. The adders copy keys and strings into the document's
 * allocator and append through addMember. saveFile serializes pretty-printed text with CR LF line
 * ends and hands it to writeFileAtomically, and save reduces that result to a JsonFileResult code.
 * The readers find the first member of a name through findJsonMember and change their output only
 * when it is found.
 */
#include "JsonFile.h"

#include "AtomicFile.h"
#include "JsonText.h"
#include "StringUtils.h"

#include <charconv>
#include <cmath>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>

int readFileText(const std::wstring& path, std::string& content)
{
    int error = 0;
    // NotRegular and Failed both fall through to kJsonFileUnreadable, as would any result not
    // listed here.
    switch (readRegularFile(path, kMaxJsonFileBytes, content, error))
    {
    case FileReadResult::Read:
        return kJsonSuccess;
    case FileReadResult::Missing:
        return kJsonFileMissing;
    case FileReadResult::TooLarge:
        return kJsonFileTooLarge;
    case FileReadResult::NotRegular:
    case FileReadResult::Failed:
        break;
    }
    return kJsonFileUnreadable;
}

const rapidjson::Value* findJsonMember(const rapidjson::Value& object, std::string_view key)
{
    if (!object.IsObject())
        return nullptr;
    // A linear scan, so with duplicate names the first one wins; comparing by length also matches
    // names that hold NUL bytes.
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
    // Resetting first means every early return below leaves an empty object, and clearing m_text
    // keeps text() from showing an earlier file.
    reset();
    m_text.clear();
    std::string content;
    const int read = readFileText(path, content);
    if (read != kJsonSuccess)
        return read;
    // Editors of other systems start a UTF-8 text with a byte-order mark, which JSON lets a reader ignore.
    if (content.starts_with(kUtf8ByteOrderMark))
        content.erase(0, kUtf8ByteOrderMark.size());
    // This also drops such bytes inside strings: a string holding a raw tab between a and b loads
    // as "ab".
    std::erase_if(content, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    m_text = std::move(content);
    // Runs before Parse so that text nested deeper than kMaxJsonDepth, a NUL byte or a second
    // byte-order mark never reaches the recursive parser.
    if (!isLoadableJsonText(m_text))
        return kJsonInvalid;
    m_document.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseValidateEncodingFlag>(m_text.data(),
                                                                                            m_text.size());
    if (m_document.HasParseError())
    {
        // A failed parse can leave a partly built value; reset frees it and restores the empty
        // object.
        reset();
        return kJsonInvalid;
    }
    return kJsonSuccess;
}

bool JsonFile::serialize(std::string& out) const
{
    rapidjson::StringBuffer buffer;
    ShortestRealWriter<rapidjson::PrettyWriter<rapidjson::StringBuffer>> writer(buffer);
    writer.SetIndent(' ', 4);
    // The writer refuses NaN and infinity half-way through; such a text must never reach the file.
    if (!m_document.Accept(writer))
        return false;
    // The pretty writer ends lines with a bare line feed, so the file's CR LF ends are made here.
    out = toCrLfLineEnds(std::string_view(buffer.GetString(), buffer.GetSize()));
    return true;
}

int JsonFile::save(const std::wstring& path) const
{
    // The reason for the failure is dropped here; callers that need it call saveFile.
    return saveFile(path).failed ? kJsonWriteFailed : kJsonSuccess;
}

ResultStatus JsonStreamFile::commit()
{
    // IsComplete holds only once the writer's calls have closed exactly one root value. Returning
    // here never reaches the file's commit, so the target is not replaced.
    if (!m_writer.IsComplete())
        return makeFailure(L"The document is not whole");
    // Writes the bytes still buffered in the stream, which hold less than 64 KB. Without this
    // flush, the end of the document would be missing from the committed file.
    m_stream.Flush();
    return m_file.commit();
}

ResultStatus JsonFile::saveFile(const std::wstring& path) const
{
    std::string text;
    if (!serialize(text))
        return makeFailure(L"The document holds a number that JSON cannot carry");
    return writeFileAtomically(path, text);
}

void JsonFile::addMember(rapidjson::Value& object, std::string_view key, rapidjson::Value& value)
{
    if (!object.IsObject())
        throw std::invalid_argument("JsonFile - members can only be added to an object");
    auto& allocator = m_document.GetAllocator();
    // The key is only a view, so its bytes are copied into the document's pool to outlive the
    // caller's buffer.
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator);
    // AddMember moves `value` and leaves it null; an existing member of the same name is kept, and
    // the new one is appended after it.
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
    // Any nonzero byte, 2 for instance, is written as true.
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
    // Reserving once avoids growing the array step by step in the pool, whose old blocks are not
    // freed until reset.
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
    // Doubles such as 1.0, and integers beyond 32 signed bits such as 4294967296, count as the
    // wrong type and leave `out` unchanged.
    if (!member->IsInt())
        return kJsonMemberWrongType;
    out = member->GetInt() != 0;
    return kJsonMemberFound;
}
