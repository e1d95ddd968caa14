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

bool fromUtf8(const std::string& text, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();)
    {
        const auto b = uint8_t(text[i]);
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t c = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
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

std::string hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes)
        text += {digits[b >> 4], digits[b & 15]};
    return text;
}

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

struct Reader
{
    std::string error;
    const Value* member(const Value& object, const char* name, bool (Value::*is)() const)
    {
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
};
} // namespace

bool saveHsproj(const std::filesystem::path& path, const Hsproj& project, std::string& error)
{
    Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    const auto text = [&](const std::string& s)
    { return Value(s.c_str(), rapidjson::SizeType(s.size()), a); };
    doc.AddMember("format", "hsproj 1", a);
    const ProjectModel& model = project.project;
    const Comp* comp = model.comps.empty() ? nullptr : model.comps.front().get();
    const Layer* layer = model.layers.empty() ? nullptr : model.layers.front().get();
    const FootageItem* footage = model.footage.empty() ? nullptr : model.footage.front().get();
    Value footageValue(rapidjson::kObjectType);
    if (footage)
    {
        footageValue.AddMember("path", text(toUtf8(footage->path)), a);
        footageValue.AddMember("missing", footage->missing, a);
        footageValue.AddMember("itemType", footage->itemType, a);
        footageValue.AddMember("nativeFps", footage->nativeFps, a);
        footageValue.AddMember("conformFps", footage->conformFps, a);
        footageValue.AddMember("comment", text(toUtf8(footage->comment)), a);
        footageValue.AddMember("duration", footage->durationSeconds, a);
        footageValue.AddMember("width", footage->width, a);
        footageValue.AddMember("height", footage->height, a);
    }
    doc.AddMember("footage", footageValue, a);
    Value compValue(rapidjson::kObjectType);
    if (comp)
    {
        compValue.AddMember("fps", comp->fps, a);
        compValue.AddMember("width", comp->width, a);
        compValue.AddMember("height", comp->height, a);
        compValue.AddMember("duration", comp->durationSeconds, a);
    }
    doc.AddMember("comp", compValue, a);
    Value layerValue(rapidjson::kObjectType);
    if (layer)
    {
        layerValue.AddMember("stretchNum", layer->stretchNum, a);
        layerValue.AddMember("stretchDen", layer->stretchDen, a);
        layerValue.AddMember("flags", layer->flags, a);
        Value remap(rapidjson::kArrayType);
        for (const auto& [t, v] : layer->timeRemap)
        {
            Value key(rapidjson::kArrayType);
            key.PushBack(t, a).PushBack(v, a);
            remap.PushBack(key, a);
        }
        layerValue.AddMember("timeRemap", remap, a);
    }
    doc.AddMember("layer", layerValue, a);
    Value instances(rapidjson::kArrayType);
    for (const StoredInstance& stored : project.instances)
    {
        Value instance(rapidjson::kObjectType);
        instance.AddMember("matchName", text(stored.matchName), a);
        Value values(rapidjson::kArrayType);
        for (const double v : stored.values)
            values.PushBack(v, a);
        instance.AddMember("values", values, a);
        Value hidden(rapidjson::kArrayType);
        for (const uint32_t h : stored.hidden)
            hidden.PushBack(h, a);
        instance.AddMember("hidden", hidden, a);
        instance.AddMember("sequence", text(hex(stored.sequence)), a);
        instances.PushBack(instance, a);
    }
    doc.AddMember("instances", instances, a);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << buffer.GetString() << "\n";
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

bool openHsproj(const std::filesystem::path& path, Hsproj& project, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path.string();
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    Document doc;
    if (doc.Parse(content.c_str(), content.size()).HasParseError() || !doc.IsObject())
    {
        error = path.string() + " is no JSON object";
        return false;
    }
    Reader r;
    Hsproj loaded;
    const Value* footage = r.member(doc, "footage", &Value::IsObject);
    const Value* comp = footage ? r.member(doc, "comp", &Value::IsObject) : nullptr;
    const Value* layer = comp ? r.member(doc, "layer", &Value::IsObject) : nullptr;
    const Value* instances = layer ? r.member(doc, "instances", &Value::IsArray) : nullptr;
    if (!instances)
    {
        error = r.error;
        return false;
    }
    auto item = std::make_unique<FootageItem>();
    const Value* p = r.member(*footage, "path", &Value::IsString);
    const Value* missing = p ? r.member(*footage, "missing", &Value::IsBool) : nullptr;
    const Value* type = missing ? r.member(*footage, "itemType", &Value::IsInt) : nullptr;
    const Value* native = type ? r.member(*footage, "nativeFps", &Value::IsNumber) : nullptr;
    const Value* conform = native ? r.member(*footage, "conformFps", &Value::IsNumber) : nullptr;
    const Value* comment = conform ? r.member(*footage, "comment", &Value::IsString) : nullptr;
    const Value* length = comment ? r.member(*footage, "duration", &Value::IsNumber) : nullptr;
    const Value* footageWidth = length ? r.member(*footage, "width", &Value::IsInt) : nullptr;
    const Value* footageHeight = footageWidth ? r.member(*footage, "height", &Value::IsInt) : nullptr;
    const Value* fps = footageHeight ? r.member(*comp, "fps", &Value::IsNumber) : nullptr;
    const Value* width = fps ? r.member(*comp, "width", &Value::IsInt) : nullptr;
    const Value* height = width ? r.member(*comp, "height", &Value::IsInt) : nullptr;
    const Value* duration = height ? r.member(*comp, "duration", &Value::IsNumber) : nullptr;
    const Value* stretchNum = duration ? r.member(*layer, "stretchNum", &Value::IsInt) : nullptr;
    const Value* stretchDen = stretchNum ? r.member(*layer, "stretchDen", &Value::IsUint) : nullptr;
    const Value* remap = stretchDen ? r.member(*layer, "timeRemap", &Value::IsArray) : nullptr;
    const Value* flags = remap ? r.member(*layer, "flags", &Value::IsUint) : nullptr;
    if (!flags || !fromUtf8(p->GetString(), item->path) || !fromUtf8(comment->GetString(), item->comment))
    {
        error = r.error.empty() ? "malformed text in " + path.string() : r.error;
        return false;
    }
    item->missing = missing->GetBool();
    item->itemType = type->GetInt();
    item->nativeFps = native->GetDouble();
    item->conformFps = conform->GetDouble();
    item->durationSeconds = length->GetDouble();
    item->width = footageWidth->GetInt();
    item->height = footageHeight->GetInt();
    loaded.project = ProjectModel::withClip(item->path);
    *loaded.project.footage.front() = *item;
    Comp& c = *loaded.project.comps.front();
    c.fps = fps->GetDouble();
    c.width = width->GetInt();
    c.height = height->GetInt();
    c.durationSeconds = duration->GetDouble();
    Layer& l = *loaded.project.layers.front();
    l.stretchNum = stretchNum->GetInt();
    l.stretchDen = stretchDen->GetUint();
    l.flags = flags->GetUint();
    for (const Value& key : remap->GetArray())
    {
        if (!key.IsArray() || key.Size() != 2 || !key[0].IsNumber() || !key[1].IsNumber())
        {
            error = "malformed time-remap key";
            return false;
        }
        l.timeRemap.emplace_back(key[0].GetDouble(), key[1].GetDouble());
    }
    for (const Value& instance : instances->GetArray())
    {
        StoredInstance stored;
        const Value* match = r.member(instance, "matchName", &Value::IsString);
        const Value* values = match ? r.member(instance, "values", &Value::IsArray) : nullptr;
        const Value* hidden = values ? r.member(instance, "hidden", &Value::IsArray) : nullptr;
        const Value* sequence = hidden ? r.member(instance, "sequence", &Value::IsString) : nullptr;
        if (!sequence || !unhex(sequence->GetString(), stored.sequence))
        {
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
        loaded.instances.push_back(std::move(stored));
    }
    project = std::move(loaded);
    return true;
}
} // namespace hostsim
