/*
 * Builds the text of a synthetic project for the project-command tests: two clip media elements
 * and one title element, each with base64 importer settings of a chosen size. Each clip is reached
 * from the root item through its project item, master clip, video clip and source, and the first
 * clip carries an effect chain. joinLines turns the lines into text with a chosen line ending,
 * folderEntries lists a folder's names, and ReadOnlyFolder keeps a folder unwritable for as long
 * as it lives.
 */
#include "ProjectCommandTest.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvanta::test
{
namespace
{
// Lines of base64 text are cut at 60 characters.
constexpr size_t kBase64Columns = 60;

// A seeded generator gives the same bytes for the same seed, so one size always yields the same
// text.
std::string base64(size_t bytes, unsigned seed)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    std::string data(bytes, '\0');
    // Stored settings are mostly small numbers and zero padding, as Premiere's own are.
    for (char& c : data)
        c = static_cast<char>(random() % 4 == 0 ? random() : 0);
    std::string text;
    // Each group of three bytes gives four characters, and a short last group is padded with '=',
    // so the length is 4 * ceil(bytes / 3). Example: 4 bytes make groups of 3 and 1, giving 8
    // characters that end in "==".
    for (size_t i = 0; i < bytes; i += 3)
    {
        const size_t left = bytes - i;
        // Bytes missing from the last group count as zero.
        const uint32_t group = static_cast<uint8_t>(data[i]) << 16 |
                               (left > 1 ? static_cast<uint8_t>(data[i + 1]) << 8 : 0) |
                               (left > 2 ? static_cast<uint8_t>(data[i + 2]) : 0);
        text += kDigits[group >> 18 & 63];
        text += kDigits[group >> 12 & 63];
        text += left > 1 ? kDigits[group >> 6 & 63] : '=';
        text += left > 2 ? kDigits[group & 63] : '=';
    }
    return text;
}
} // namespace

std::vector<std::string> base64Element(const std::string& openTag, const std::string& closeTag, size_t bytes)
{
    // The size also serves as the seed, so two elements of equal size hold the same text.
    const std::string text = base64(bytes, static_cast<unsigned>(bytes));
    std::vector<std::string> lines;
    // Example: 300 bytes give 400 characters, which make six lines of 60 and one of 40.
    for (size_t at = 0; at < text.size(); at += kBase64Columns)
        lines.push_back(text.substr(at, kBase64Columns));
    // The tags go on the first and last lines, so text that fits in one line carries both tags.
    lines.front() = openTag + lines.front();
    lines.back() += closeTag;
    return lines;
}

std::vector<std::string> clipMediaElement(const std::string& id, const std::string& path, size_t prefsBytes)
{
    // The name is the part after the last backslash; with no backslash, npos + 1 wraps to 0 and
    // the whole path is used.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    std::vector<std::string> lines = {
        "\t<Media ObjectUID=\"" + id + "\" ClassID=\"7a5c103e-f3ac-4391-b6b4-7cc3d2f9a7ff\" Version=\"30\">",
        "\t\t<RelativePath>..\\Footage\\" + name + "</RelativePath>",
        "\t\t<FilePath>" + path + "</FilePath>",
        "\t\t<ImplementationID>1fa18bfa-255c-44b1-ad73-56bcd99fceaf</ImplementationID>",
    };
    const auto prefs = base64Element("\t\t<ImporterPrefs Encoding=\"base64\" Checksum=\"1412823487\">",
                                     "</ImporterPrefs>", prefsBytes);
    lines.insert(lines.end(), prefs.begin(), prefs.end());
    // The FileKey ends with the id's last 12 characters, so each clip gets its own key.
    const std::vector<std::string> rest = {
        "\t\t<Title>" + name + "</Title>",
        "\t\t<ActualMediaFilePath>" + path + "</ActualMediaFilePath>",
        "\t\t<FileKey>2f8a9a61-5d0c-4c4e-9b1d-" + id.substr(id.size() - 12) + "</FileKey>",
        "\t\t<VideoStream ObjectRef=\"31\"/>",
        "\t\t<AudioStream ObjectRef=\"32\"/>",
        "\t\t<MediaType>228cda18-3625-4d2d-951e-348879e4ed93</MediaType>",
        "\t\t<ContentAndMetadataState>58c5ba1d-c8a5-4a24-9d94-1b0e6a24c2bb</ContentAndMetadataState>",
        "\t\t<ModificationState Encoding=\"base64\" Checksum=\"3158064\">AAAAAAAAAAA=</ModificationState>",
        "\t\t<OfflineReason>0</OfflineReason>",
        "\t\t<IsStill>false</IsStill>",
        "\t</Media>",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

std::vector<std::string> titleMediaElement(const std::string& id)
{
    std::vector<std::string> lines = {
        "\t<Media ObjectUID=\"" + id + "\" ClassID=\"7a5c103e-f3ac-4391-b6b4-7cc3d2f9a7ff\" Version=\"30\">",
        "\t\t<ImplementationID>79b5d1b6-0a9d-4e8e-8b8c-1e0c9d4d2b6a</ImplementationID>",
        "\t\t<Title>Title 01</Title>",
    };
    // The title has no file path, and its settings are a fixed 6 KiB: 8192 characters, or 137
    // lines.
    const auto prefs = base64Element("\t\t<ImporterPrefs Encoding=\"base64\" Checksum=\"2961374911\">",
                                     "</ImporterPrefs>", 6 * 1024);
    lines.insert(lines.end(), prefs.begin(), prefs.end());
    const std::vector<std::string> rest = {
        "\t\t<Infinite>true</Infinite>",
        "\t\t<VideoStream ObjectRef=\"41\"/>",
        "\t\t<MediaType>228cda18-3625-4d2d-951e-348879e4ed93</MediaType>",
        "\t\t<IsStill>true</IsStill>",
        "\t</Media>",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

std::vector<std::string> premiereProjectLines()
{
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<PremiereData Version=\"3\">",
        "\t<Project ObjectRef=\"1\"/>",
        "\t<Project ObjectID=\"1\" ClassID=\"62ad66dd-0dcd-42da-a660-6d8fbde94876\" Version=\"40\">",
        "\t\t<RootProjectItem ObjectURef=\"root\"/>",
        "\t</Project>",
        "\t<RootProjectItem ObjectUID=\"root\" ClassID=\"1c307a89-9318-47d7-8b9c-66c1e7b5c2cd\" "
        "Version=\"1\">",
        "\t\t<ID>b0a9d3e1-root</ID>",
        "\t\t<Item Index=\"0\" ObjectURef=\"item-a001\"/>",
        "\t\t<Item Index=\"1\" ObjectURef=\"item-a002\"/>",
        "\t\t<Item Index=\"2\" ObjectURef=\"item-title\"/>",
        "\t</RootProjectItem>",
    };
    // Each clip gets a chain of objects named after it: item-a001 refers to mc-a001, which refers
    // to vc-a001, which refers to src-a001, which refers to the media id ending in a001.
    for (const char* clip : {"a001", "a002"})
    {
        const std::string c = clip;
        const std::vector<std::string> objects = {
            "\t<ClipProjectItem ObjectUID=\"item-" + c +
                "\" ClassID=\"cb4e0ab5-2ed5-4e4a-8f8d-4a2b5d1c7e00\" "
                "Version=\"1\">",
            "\t\t<ID>3f2b7c1e-" + c + "</ID>",
            "\t\t<MasterClip ObjectURef=\"mc-" + c + "\"/>",
            "\t</ClipProjectItem>",
            "\t<MasterClip ObjectUID=\"mc-" + c +
                "\" ClassID=\"fb11c33a-b0a2-4aa9-9a4b-1a3e2e0b3a20\" Version=\"11\">",
            "\t\t<Clip Index=\"0\" ObjectRef=\"vc-" + c + "\"/>",
            "\t\t<VideoComponentChain ObjectRef=\"chain-" + c + "\"/>",
            "\t</MasterClip>",
            "\t<VideoClip ObjectID=\"vc-" + c +
                "\" ClassID=\"9308dbef-2440-4acb-9ab2-953b9a4e82ec\" Version=\"11\">",
            "\t\t<Source ObjectRef=\"src-" + c + "\"/>",
            "\t</VideoClip>",
            "\t<VideoMediaSource ObjectID=\"src-" + c +
                "\" ClassID=\"e64ddf74-8fac-4682-8aa8-0e0ca2248949\" "
                "Version=\"2\">",
            "\t\t<Media ObjectURef=\"0b1c6a0e-77d4-4f7e-a1f1-00000000" + c + "\"/>",
            "\t</VideoMediaSource>",
        };
        lines.insert(lines.end(), objects.begin(), objects.end());
    }
    // Clip a001 gets 300 bytes of settings, 7 lines; a002 gets 4 KiB, 5464 characters in 92 lines.
    // Their paths come from kRealProjectPaths.
    for (const auto& element :
         {clipMediaElement("0b1c6a0e-77d4-4f7e-a1f1-00000000a001", kRealProjectPaths[0], 300),
          clipMediaElement("0b1c6a0e-77d4-4f7e-a1f1-00000000a002", kRealProjectPaths[1], 4 * 1024),
          titleMediaElement("0b1c6a0e-77d4-4f7e-a1f1-0000000title")})
        lines.insert(lines.end(), element.begin(), element.end());
    // Only chain-a001 holds components: a source effect with ISO and Color Temp parameters, and a
    // second effect with its own match name. chain-a002 is empty.
    const std::vector<std::string> effects = {
        "\t<VideoComponentChain ObjectID=\"chain-a001\" ClassID=\"0970e08a-f58f-4108-b29a-1a717a8c5f7b\" "
        "Version=\"3\">",
        "\t\t<ComponentChain Version=\"3\">",
        "\t\t\t<Components Version=\"1\">",
        "\t\t\t\t<Component Index=\"0\" ObjectRef=\"fx-bmd\"/>",
        "\t\t\t\t<Component Index=\"1\" ObjectRef=\"fx-own\"/>",
        "\t\t\t</Components>",
        "\t\t</ComponentChain>",
        "\t</VideoComponentChain>",
        "\t<VideoComponentChain ObjectID=\"chain-a002\" ClassID=\"0970e08a-f58f-4108-b29a-1a717a8c5f7b\" "
        "Version=\"3\">",
        "\t\t<ComponentChain Version=\"3\">",
        "\t\t</ComponentChain>",
        "\t</VideoComponentChain>",
        "\t<VideoFilterComponent ObjectID=\"fx-bmd\" ClassID=\"d10da3f8-4e5b-4b6c-9d4e-1c1b0e4a5f70\" "
        "Version=\"9\">",
        "\t\t<Component Version=\"7\">",
        "\t\t\t<Params Version=\"1\">",
        "\t\t\t\t<Param Index=\"0\" ObjectRef=\"p-iso\"/>",
        "\t\t\t\t<Param Index=\"1\" ObjectRef=\"p-temp\"/>",
        "\t\t\t</Params>",
        "\t\t\t<DisplayName>Blackmagic RAW</DisplayName>",
        "\t\t</Component>",
        "\t\t<MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>",
        "\t\t<VideoFilterType>0</VideoFilterType>",
        "\t</VideoFilterComponent>",
        "\t<VideoFilterComponent ObjectID=\"fx-own\" ClassID=\"d10da3f8-4e5b-4b6c-9d4e-1c1b0e4a5f70\" "
        "Version=\"9\">",
        "\t\t<Component Version=\"7\">",
        "\t\t\t<Params Version=\"1\">",
        "\t\t\t\t<Param Index=\"0\" ObjectRef=\"p-own\"/>",
        "\t\t\t</Params>",
        "\t\t\t<DisplayName>Corvanta Source Settings</DisplayName>",
        "\t\t</Component>",
        "\t\t<MatchName>AE.ADBE_BRAW_Source_Settings</MatchName>",
        "\t</VideoFilterComponent>",
        "\t<VideoComponentParam ObjectID=\"p-iso\" ClassID=\"fe47129e-6c94-4fc0-95d5-c6ccc4a4c5ee\" "
        "Version=\"10\">",
        "\t\t<Name>ISO</Name>",
        "\t\t<ParameterID>1</ParameterID>",
        "\t\t<ParameterControlType>2</ParameterControlType>",
        "\t\t<LowerBound>100</LowerBound>",
        "\t\t<UpperBound>3200</UpperBound>",
        "\t\t<StartKeyframe>-91445760000000000,800.,0,0,0,0,0,0</StartKeyframe>",
        "\t</VideoComponentParam>",
        "\t<VideoComponentParam ObjectID=\"p-temp\" ClassID=\"fe47129e-6c94-4fc0-95d5-c6ccc4a4c5ee\" "
        "Version=\"10\">",
        "\t\t<Name>Color Temp</Name>",
        "\t\t<ParameterID>4</ParameterID>",
        "\t\t<ParameterControlType>2</ParameterControlType>",
        "\t\t<LowerBound>2000</LowerBound>",
        "\t\t<UpperBound>50000</UpperBound>",
        "\t\t<StartKeyframe>-91445760000000000,5600.,0,0,0,0,0,0</StartKeyframe>",
        "\t</VideoComponentParam>",
        "</PremiereData>",
    };
    lines.insert(lines.end(), effects.begin(), effects.end());
    return lines;
}

// Every line, the last one included, is followed by lineEnd, so the text ends with one.
std::string joinLines(const std::vector<std::string>& lines, const char* lineEnd)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

// Holds file names only, not full paths, and a set makes their order irrelevant when compared.
std::set<std::string> folderEntries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

namespace
{
// Returns false when the folder cannot be opened or either ioctl fails; setting the immutable flag
// needs the right privilege.
bool setImmutable(const fs::path& folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done)
    {
        // Only the immutable bit changes; every other flag is kept.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
} // namespace

// Drops write permission for everyone. A non-root owner can then no longer create or delete
// entries, so the folder is usable at once. Root ignores mode bits, so for root it is read-only
// only if the immutable flag could be set, and m_usable reports whether it was.
ReadOnlyFolder::ReadOnlyFolder(const fs::path& folder) : m_folder(folder)
{
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0)
        m_usable = true;
    else
        m_usable = m_immutable = setImmutable(folder, true);
}

// The immutable flag is cleared first, since no permission can be changed while it is set.
ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_immutable)
        setImmutable(m_folder, false);
    // add keeps the read and exec bits and gives the owner all rights again, write included.
    fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
}
} // namespace corvanta::test
