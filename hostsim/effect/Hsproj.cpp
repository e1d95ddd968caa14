/*
 * Reads and writes the simulator's project file as one JSON object, using rapidjson. saveHsproj
 * stores four things: the first footage item, comp and layer of the model, and the stored effect
 * instances. It writes the text beside the target and then renames it into place. openHsproj
 * parses the file and reads members through one shared Reader, which stops at the first missing or
 * mistyped member. The result goes into a fresh Hsproj that replaces `project` only once every
 * part has been read. Text members are UTF-8 in the file and UTF-16 in memory. Sequence bytes are
 * stored as lowercase hex.
 */
#include "Hsproj.h"

#include "importer/ImporterHost.h"

#include <fstream>
#include <iterator>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sstream>

namespace hostsim
{
namespace
{
using rapidjson::Document;
using rapidjson::Value;

// Decodes UTF-8 into UTF-16 and returns false on a bad lead byte, a truncated sequence or a bad
// continuation byte. Example: "é" (C3 A9) decodes as (0x03 << 6) | 0x29 = 0xE9, which becomes one
// unit.
bool fromUtf8(const std::string& text, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();)
    {
        const auto b = uint8_t(text[i]);
        // The lead byte's top bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. Any other lead byte gives 0.
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // Keeps the lead byte's payload bits. 0x7F >> 2 = 0x1F, >> 3 = 0x0F, >> 4 = 0x07.
        uint32_t c = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // A code point beyond the BMP becomes a surrogate pair. Example: U+1F600 less 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
        else
            out += char16_t(c);
        i += length;
    }
    return true;
}

// Two lowercase hex digits per byte, high nibble first. An empty vector gives an empty string.
std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes)
        text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// Reverses hex(). Only lowercase digits are accepted, an odd length fails, and an empty string
// gives no bytes and returns true.
bool unhex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const auto nibble = [](char c) -> int {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(uint8_t(hi * 16 + lo));
    }
    return true;
}

// The members of a footage item and of a comp under their names in the file, in the file's order: `visit` is
// called with each name and the member.
template <typename Record, typename Visit> void footageMembers(Record& footage, Visit&& visit)
{
    visit("path", footage.path);
    visit("missing", footage.missing);
    visit("itemType", footage.itemType);
    visit("nativeFps", footage.nativeFps);
    visit("conformFps", footage.conformFps);
    visit("comment", footage.comment);
    visit("duration", footage.durationSeconds);
    visit("width", footage.width);
    visit("height", footage.height);
}

template <typename Record, typename Visit> void compMembers(Record& comp, Visit&& visit)
{
    visit("fps", comp.fps);
    visit("width", comp.width);
    visit("height", comp.height);
    visit("duration", comp.durationSeconds);
}

// Adds members to a JSON object; text as UTF-8.
struct Writer
{
    // Member names go in by StringRef, so they are not copied and must outlive the document; the
    // string literals passed to it do.
    Value& object;
    Document::AllocatorType& allocator;

    void operator()(const char* name, const std::u16string& text)
    {
        // Text is converted to UTF-8 and copied into the document's allocator, because `utf8` dies
        // at the end of the call.
        const std::string utf8 = toUtf8(text);
        object.AddMember(rapidjson::StringRef(name),
                         Value(utf8.c_str(), rapidjson::SizeType(utf8.size()), allocator), allocator);
    }
    template <typename Number> void operator()(const char* name, Number value)
    {
        object.AddMember(rapidjson::StringRef(name), value, allocator);
    }
};

// Reads members until one is missing or of the wrong type, which `error` then names; later reads do nothing.
// Text that is no UTF-8 is only marked in `badText`, so that a missing member is told first.
struct Reader
{
    std::string error;
    bool badText = false;

    // Returns the member only if no earlier read failed, `object` is an object and the member has
    // the type tested by `is`. Otherwise it records the first failure in `error` and returns null.
    // Because of this, later members are null whenever an earlier one failed.
    const Value* member(const Value& object, const char* name, bool (Value::*is)() const)
    {
        if (!error.empty())
            return nullptr;
        if (!object.IsObject())
        {
            error = "not an object where " + std::string(name) + " is expected";
            return nullptr;
        }
        const auto it = object.FindMember(name);
        if (it == object.MemberEnd() || !(it->value.*is)())
        {
            error = std::string("member ") + name + " missing or of the wrong type";
            return nullptr;
        }
        return &it->value;
    }
    void read(const Value& object, const char* name, std::u16string& out)
    {
        // Bad UTF-8 only sets badText. The member still counts as found, so a missing member met
        // later is still reported in `error`.
        if (const Value* v = member(object, name, &Value::IsString); v && !fromUtf8(v->GetString(), out))
            badText = true;
    }
    // A number in the file may be whole where the member is a double: a double is only checked to be a
    // number. Other members (bool, int32_t, uint32_t) must have their own type in the file.
    void read(const Value& object, const char* name, double& out)
    {
        if (const Value* v = member(object, name, &Value::IsNumber))
            out = v->GetDouble();
    }
    template <typename T> void read(const Value& object, const char* name, T& out)
    {
        // Is<T>/Get<T> make a member typed int32_t, uint32_t or bool accept only that JSON type. A
        // fractional or negative number in a uint32_t member is a type error.
        if (const Value* v = member(object, name, &Value::Is<T>))
            out = v->Get<T>();
    }
};

Value instancesValue(const std::vector<StoredInstance>& stored, Document::AllocatorType& a)
{
    const auto text = [&](const std::string& s)
    { return Value(s.c_str(), rapidjson::SizeType(s.size()), a); };
    // Each instance becomes an object holding matchName, a values array, a hidden array and
    // sequence as a hex string, in the order of `stored`.
    Value instances(rapidjson::kArrayType);
    for (const StoredInstance& one : stored)
    {
        Value instance(rapidjson::kObjectType);
        instance.AddMember("matchName", text(one.matchName), a);
        Value values(rapidjson::kArrayType);
        for (const double v : one.values)
            values.PushBack(v, a);
        instance.AddMember("values", values, a);
        Value hidden(rapidjson::kArrayType);
        for (const uint32_t h : one.hidden)
            hidden.PushBack(h, a);
        instance.AddMember("hidden", hidden, a);
        instance.AddMember("sequence", text(hex(one.sequence)), a);
        instances.PushBack(instance, a);
    }
    return instances;
}

// The text in a file beside `path`, then renamed over it: a reader never sees half a project.
bool writeWhole(const std::filesystem::path& path, const char* text, std::string& error)
{
    // The temporary name is the target's full name plus ".tmp", so it lies in the same directory.
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        // The inner scope closes the stream, flushing the text, before the rename runs; renaming
        // an open, unflushed file could publish partial content.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text << "\n";
        // Checked after the write, so a failed open or a failed write both give the same message
        // naming the temporary file.
        if (!out)
        {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed)
    {
        error = "cannot write " + path.string() + ": " + renamed.message();
        return false;
    }
    return true;
}

bool parseFile(const std::filesystem::path& path, Document& doc, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path.string();
        return false;
    }
    // Reads the whole file and parses it with an explicit length, so the content is not treated as
    // a null-terminated string.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    if (doc.Parse(content.c_str(), content.size()).HasParseError() || !doc.IsObject())
    {
        error = path.string() + " is no JSON object";
        return false;
    }
    return true;
}

// The first layer's stretch, flags and time-remap keys.
void readLayer(Reader& r, const Value& object, Layer& layer, const Value*& remap)
{
    // The read order decides which missing member `error` names first. remap stays null when
    // timeRemap is missing or is not an array.
    r.read(object, "stretchNum", layer.stretchNum);
    r.read(object, "stretchDen", layer.stretchDen);
    remap = r.member(object, "timeRemap", &Value::IsArray);
    r.read(object, "flags", layer.flags);
}

bool readTimeRemap(const Value& keys, Layer& layer, std::string& error)
{
    for (const Value& key : keys.GetArray())
    {
        // Each key must be a two-number array of time and value. A single bad key fails the whole
        // file.
        if (!key.IsArray() || key.Size() != 2 || !key[0].IsNumber() || !key[1].IsNumber())
        {
            error = "malformed time-remap key";
            return false;
        }
        layer.timeRemap.emplace_back(key[0].GetDouble(), key[1].GetDouble());
    }
    return true;
}

bool readInstance(Reader& r, const Value& instance, StoredInstance& stored, std::string& error)
{
    // Once one member fails, every later one is null, so checking `sequence` alone covers all
    // four. That is why match, values and hidden can be dereferenced below.
    const Value* match = r.member(instance, "matchName", &Value::IsString);
    const Value* values = r.member(instance, "values", &Value::IsArray);
    const Value* hidden = r.member(instance, "hidden", &Value::IsArray);
    const Value* sequence = r.member(instance, "sequence", &Value::IsString);
    if (!sequence || !unhex(sequence->GetString(), stored.sequence))
    {
        // A null sequence means a member failed, and r.error says which. A non-null one that fails
        // here was found but is not valid hex.
        error = r.error.empty() ? "malformed sequence bytes" : r.error;
        return false;
    }
    stored.matchName = match->GetString();
    for (const Value& v : values->GetArray())
    {
        if (!v.IsNumber())
        {
            error = "malformed parameter value";
            return false;
        }
        stored.values.push_back(v.GetDouble());
    }
    for (const Value& h : hidden->GetArray())
    {
        if (!h.IsUint())
        {
            error = "malformed hidden index";
            return false;
        }
        stored.hidden.push_back(h.GetUint());
    }
    return true;
}
} // namespace

bool saveHsproj(const std::filesystem::path& path, const Hsproj& project, std::string& error)
{
    Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("format", "hsproj 1", a);
    const ProjectModel& model = project.project;
    Value footage(rapidjson::kObjectType);
    // Only the first footage item, comp and layer are saved. An empty list leaves that member as
    // an empty object.
    if (!model.footage.empty())
        footageMembers(*model.footage.front(), Writer{footage, a});
    doc.AddMember("footage", footage, a);
    Value comp(rapidjson::kObjectType);
    if (!model.comps.empty())
        compMembers(*model.comps.front(), Writer{comp, a});
    doc.AddMember("comp", comp, a);
    Value layerValue(rapidjson::kObjectType);
    if (!model.layers.empty())
    {
        const Layer& layer = *model.layers.front();
        Writer write{layerValue, a};
        write("stretchNum", layer.stretchNum);
        write("stretchDen", layer.stretchDen);
        write("flags", layer.flags);
        Value remap(rapidjson::kArrayType);
        for (const auto& [t, v] : layer.timeRemap)
        {
            Value key(rapidjson::kArrayType);
            // Each time-remap pair becomes a two-element array [t, v], the shape readTimeRemap
            // requires.
            key.PushBack(t, a).PushBack(v, a);
            remap.PushBack(key, a);
        }
        layerValue.AddMember("timeRemap", remap, a);
    }
    doc.AddMember("layer", layerValue, a);
    doc.AddMember("instances", instancesValue(project.instances, a), a);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    // PrettyWriter output is written whole through the temporary file and rename.
    return writeWhole(path, buffer.GetString(), error);
}

bool openHsproj(const std::filesystem::path& path, Hsproj& project, std::string& error)
{
    Document doc;
    if (!parseFile(path, doc, error))
        return false;
    Reader r;
    // The four lookups run in sequence. Since a failed lookup nulls every later one, a non-null
    // `instances` proves that footage, comp and layer are present too.
    const Value* footage = r.member(doc, "footage", &Value::IsObject);
    const Value* comp = r.member(doc, "comp", &Value::IsObject);
    const Value* layer = r.member(doc, "layer", &Value::IsObject);
    const Value* instances = r.member(doc, "instances", &Value::IsArray);
    if (!instances)
    {
        error = r.error;
        return false;
    }
    Hsproj loaded;
    // Everything is read into a fresh model and `project` is assigned only at the end, so any
    // failure returns without touching it.
    loaded.project = ProjectModel::withClip({});
    Layer& l = *loaded.project.layers.front();
    const Value* remap = nullptr;
    footageMembers(*loaded.project.footage.front(),
                   [&](const char* name, auto& member) { r.read(*footage, name, member); });
    compMembers(*loaded.project.comps.front(),
                [&](const char* name, auto& member) { r.read(*comp, name, member); });
    readLayer(r, *layer, l, remap);
    // A missing or mistyped member is reported before bad text, which gets a generic message
    // naming the file.
    if (!r.error.empty() || r.badText)
    {
        error = r.error.empty() ? "malformed text in " + path.string() : r.error;
        return false;
    }
    // `remap` is non-null here because readLayer ran without setting r.error.
    if (!readTimeRemap(*remap, l, error))
        return false;
    for (const Value& instance : instances->GetArray())
    {
        StoredInstance stored;
        // The shared Reader's error is empty at this point, so any failure comes from this
        // instance alone. The first bad instance fails the whole file.
        if (!readInstance(r, instance, stored, error))
            return false;
        loaded.instances.push_back(std::move(stored));
    }
    project = std::move(loaded);
    return true;
}
} // namespace hostsim
