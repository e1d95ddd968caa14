#pragma once
// The one way to read bytes that we did not write (stored records, host handles): a non-owning view with a
// cursor, where every read is checked against the end and every failure names its offset.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

class ByteReaderError : public std::runtime_error
{
public:
    ByteReaderError(size_t offset, const std::string& expected)
        : std::runtime_error("Damaged data at byte " + std::to_string(offset) + " : expected " + expected),
          m_offset(offset)
    {
    }

    size_t offset() const { return m_offset; }

private:
    size_t m_offset;
};

class ByteReader
{
public:
    explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    size_t position() const { return m_position; }
    size_t remaining() const { return m_bytes.size() - m_position; }

    uint8_t u8() { return readLittleEndian<uint8_t>("a u8"); }
    uint16_t u16() { return readLittleEndian<uint16_t>("a u16"); }
    uint32_t u32() { return readLittleEndian<uint32_t>("a u32"); }

    // A plain record whose layout is the stored one, copied byte for byte.
    template <typename Record> Record record()
    {
        static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>);
        require(sizeof(Record), "a record of " + std::to_string(sizeof(Record)) + " bytes");
        Record value;
        std::memcpy(&value, m_bytes.data() + m_position, sizeof(Record));
        m_position += sizeof(Record);
        return value;
    }

private:
    void require(size_t size, const std::string& expected) const
    {
        if (size > remaining())
            throw ByteReaderError(m_position, expected + ", found " + std::to_string(remaining()) + " bytes");
    }

    template <typename T> T readLittleEndian(const char* what)
    {
        require(sizeof(T), what);
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value = static_cast<T>(
                value | (static_cast<T>(std::to_integer<uint8_t>(m_bytes[m_position + i])) << (8 * i)));
        m_position += sizeof(T);
        return value;
    }

    std::span<const std::byte> m_bytes;
    size_t m_position = 0;
};
