#pragma once
// One JSON document bound to a file: presets, sidecars and the desktop program's clip information.
#include "AtomicFile.h"
#include "ResultStatus.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <string>
#include <string_view>
#include <vector>

// Results of JsonFile::load and JsonFile::save.
enum JsonFileResult : int
{
    kJsonSuccess = 0,
    kJsonInvalid = 1,
    kJsonFileMissing = 2,
    kJsonFileUnreadable = 3,
    kJsonWriteFailed = 4,
    kJsonFileTooLarge = 5
};

// Results of the member readers.
enum JsonMemberResult : int
{
    kJsonMemberFound = 0,
    kJsonMemberWrongType = 1,
    kJsonMemberMissing = 2
};

// Caps what a file may claim before it is read or parsed: real files are a few kilobytes with a handful
// of levels, and nesting beyond the cap would exhaust the stack of the recursive parser and writer.
constexpr size_t kMaxJsonFileBytes = 64 * 1024 * 1024;
constexpr size_t kMaxJsonDepth = 256;

class JsonFile
{
public:
    JsonFile();
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;

    // A failed load leaves an empty object, as after reset.
    [[nodiscard]] int load(const std::wstring& path);
    void reset();
    // Replaces the file in one step; a failure leaves the previous file untouched.
    [[nodiscard]] int save(const std::wstring& path) const;
    // The same, with the reason of a failure.
    [[nodiscard]] ResultStatus saveFile(const std::wstring& path) const;
    // The bytes that save writes: pretty-printed with a 4-space indent, CR LF line ends. False when the
    // document holds a number that JSON cannot carry (NaN, infinity).
    [[nodiscard]] bool serialize(std::string& out) const;

    // Removes every member named `key`; the others keep their order.
    void removeMember(rapidjson::Value& object, std::string_view key);
    // The adders append to `object`, a value of this document, and copy key and text into the document.
    void addFloat(rapidjson::Value& object, std::string_view key, float value);
    void addInt(rapidjson::Value& object, std::string_view key, int32_t value);
    void addUint(rapidjson::Value& object, std::string_view key, uint32_t value);
    void addString(rapidjson::Value& object, std::string_view key, std::string_view value);
    void addWString(rapidjson::Value& object, std::string_view key, std::wstring_view value);
    // Moves an object or array into the document; `value` is left null.
    void addValue(rapidjson::Value& object, std::string_view key, rapidjson::Value& value);
    // JSON true or false, where addUint would write the number.
    void addBool(rapidjson::Value& object, std::string_view key, uint8_t value);
    void addInt64(rapidjson::Value& object, std::string_view key, int64_t value);
    void addUint64(rapidjson::Value& object, std::string_view key, uint64_t value);
    void addUintArray(rapidjson::Value& object, std::string_view key, const std::vector<uint32_t>& values);

    // The whole document as compact UTF-8 text; none when it holds a value JSON cannot carry.
    std::optional<std::string> toString() const;

    rapidjson::Document& document() { return m_document; }
    const rapidjson::Document& document() const { return m_document; }
    // The text of the last load, with its line feeds, carriage returns and tabs removed.
    const std::string& text() const { return m_text; }

private:
    void addMember(rapidjson::Value& object, std::string_view key, rapidjson::Value& value);

    rapidjson::Document m_document;
    std::string m_text;
};

// Reads a whole regular file of at most kMaxJsonFileBytes: kJsonSuccess, kJsonFileMissing, kJsonFileTooLarge
// or kJsonFileUnreadable (a folder, a pipe or a device included).
[[nodiscard]] int readFileText(const std::wstring& path, std::string& content);

// The first member named `key` of an object; null when there is none or `object` is not an object.
const rapidjson::Value* findJsonMember(const rapidjson::Value& object, std::string_view key);

// The out parameters change only when the result is kJsonMemberFound.
// Throws std::range_error when the member's text is not valid UTF-8.
[[nodiscard]] int getJsonString(const rapidjson::Value& object, std::string_view key, std::wstring& out);
// Found when the member is an integer that fits 32 signed bits; true and false are not integers.
[[nodiscard]] int getJsonBoolInt(const rapidjson::Value& object, std::string_view key, bool& out);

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

// A document written as it is produced rather than built first, for documents as large as the project they
// describe: the same text, indentation and CR LF line ends as JsonFile's, through the all-or-nothing writer.
class JsonStreamFile
{
public:
    // The writer's output stream: line feeds become CR LF (the writer escapes every line feed inside a
    // string, so each one it writes is a line end).
    class Stream
    {
    public:
        using Ch = char;
        explicit Stream(AtomicFileWriter& file) : m_file(file) {}
        void Put(char c)
        {
            if (c == '\n')
                m_buffer.push_back('\r');
            m_buffer.push_back(c);
            if (m_buffer.size() >= kFlushBytes)
                Flush();
        }
        void Flush()
        {
            m_file.write(m_buffer);
            m_buffer.clear();
        }

    private:
        static constexpr size_t kFlushBytes = 64 * 1024;
        AtomicFileWriter& m_file;
        std::string m_buffer;
    };
    using Writer = ShortestRealWriter<rapidjson::PrettyWriter<Stream>>;

    explicit JsonStreamFile(const std::wstring& path) : m_file(path), m_writer(m_stream)
    {
        m_writer.SetIndent(' ', 4);
    }

    Writer& writer() { return m_writer; }
    // Fails, leaving the target untouched, unless the writer's calls made one whole document.
    [[nodiscard]] ResultStatus commit();

private:
    AtomicFileWriter m_file;
    Stream m_stream{m_file};
    Writer m_writer;
};
