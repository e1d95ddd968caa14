// Throughput and peak memory of the project commands, each run as the panel runs it (a separate `Corvanta`
// process), beside `zcat | gzip -6` of the same project in the same run: the time-shift fix, the media-path
// rewrite and the camera-maker conversion each unpack, rewrite and pack the whole project, as the pipeline
// inflates and deflates it. Bytes per second count the project's XML text; "peak_rss_MiB" is the largest
// resident size of the command's process (for the pipeline, of its largest process).
// Arguments are the XML size in MiB. CORVANTA_BENCH_DRY_RUN=1 cuts every case to a small project.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

// Only the two variables built in runMeasured reach the child; the explicit environment array, not
// this one, is what posix_spawn passes.
extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Only the exact value "1" turns dry runs on; an unset variable or any other value runs full
// sizes.
bool dryRun()
{
    const char* value = std::getenv("CORVANTA_BENCH_DRY_RUN");
    return value != nullptr && std::string(value) == "1";
}

// One folder per process, named by its process id and created on first call with a "profile"
// subfolder that runMeasured hands to each command as USERPROFILE; main removes the whole folder
// after the run.
const fs::path& workFolder()
{
    static const fs::path folder = []
    {
        const fs::path made =
            fs::temp_directory_path() / ("corvanta_project_bench_" + std::to_string(::getpid()));
        fs::create_directories(made / "profile");
        return made;
    }();
    return folder;
}

// One clip item with its master clip, clip, source, media element and a chain holding the camera maker's
// source-settings effect with three parameters: about 4 KiB of project text, with unique identifiers.
void appendItem(std::string& xml, size_t n)
{
    // Every object identifier carries n, so each item's IDs are unique: n = 7 gives item7, mc7,
    // vc7, src7, m7, ch7, fx7 and p7_0 to p7_2.
    const std::string i = std::to_string(n);
    xml += "\t<ClipProjectItem ObjectUID=\"item" + i +
           "\" ClassID=\"cpi\" Version=\"1\">\r\n"
           "\t\t<ID>id-" +
           i + "</ID>\r\n\t\t<MasterClip ObjectURef=\"mc" + i +
           "\"/>\r\n\t</ClipProjectItem>\r\n"
           "\t<MasterClip ObjectUID=\"mc" +
           i +
           "\" ClassID=\"mc\" Version=\"1\">\r\n"
           "\t\t<Clip Index=\"0\" ObjectRef=\"vc" +
           i +
           "\"/>\r\n"
           "\t\t<VideoComponentChain ObjectRef=\"ch" +
           i +
           "\"/>\r\n\t</MasterClip>\r\n"
           "\t<VideoClip ObjectID=\"vc" +
           i +
           "\" ClassID=\"vc\" Version=\"1\">\r\n"
           "\t\t<Source ObjectRef=\"src" +
           i +
           "\"/>\r\n\t</VideoClip>\r\n"
           "\t<VideoMediaSource ObjectID=\"src" +
           i +
           "\" ClassID=\"vms\" Version=\"1\">\r\n"
           "\t\t<Media ObjectURef=\"m" +
           i +
           "\"/>\r\n\t</VideoMediaSource>\r\n"
           "\t<Media ObjectUID=\"m" +
           i +
           "\" ClassID=\"media\" Version=\"30\">\r\n"
           "\t\t<RelativePath>..\\clips\\A" +
           i +
           ".braw</RelativePath>\r\n"
           "\t\t<FilePath>/Volumes/Shoot/clips/A" +
           i +
           ".braw</FilePath>\r\n"
           "\t\t<ActualMediaFilePath>/Volumes/Shoot/clips/A" +
           i +
           ".braw</ActualMediaFilePath>\r\n"
           "\t\t<Infinite>true</Infinite>\r\n\t\t<OfflineReason>1</OfflineReason>\r\n"
           "\t\t<ImplementationID>1fa18bfa-255c-44b1-ad73-56bcd99fceaf</ImplementationID>\r\n\t</Media>\r\n"
           "\t<VideoComponentChain ObjectID=\"ch" +
           i +
           "\" ClassID=\"vcc\" Version=\"3\">\r\n"
           "\t\t<Component Index=\"0\" ObjectRef=\"fx" +
           i +
           "\"/>\r\n\t</VideoComponentChain>\r\n"
           "\t<VideoFilterComponent ObjectID=\"fx" +
           i + "\" ClassID=\"vfc\" Version=\"9\">\r\n";
    // Three Param references in the filter component, each matched below by a VideoComponentParam
    // with the same p<n>_<index> ID.
    for (int p = 0; p < 3; ++p)
        xml += "\t\t<Param Index=\"" + std::to_string(p) + "\" ObjectRef=\"p" + i + "_" + std::to_string(p) +
               "\"/>\r\n";
    xml += "\t\t<MatchName>AE.ADBE BlackmagicRawPremiereSourceEffect</MatchName>\r\n"
           "\t\t<DisplayName>Blackmagic RAW</DisplayName>\r\n\t</VideoFilterComponent>\r\n";
    // Each parameter carries 1500 'k' characters of keyframe text, so three of them give 4500
    // bytes, most of an item's size.
    for (int p = 0; p < 3; ++p)
        xml += "\t<VideoComponentParam ObjectID=\"p" + i + "_" + std::to_string(p) +
               "\" ClassID=\"vcp\" Version=\"7\">\r\n\t\t<Name>Param " + std::to_string(p) +
               "</Name>\r\n\t\t<ParameterID>" + std::to_string(p + 1) +
               "</ParameterID>\r\n\t\t<ParameterControlType>2</ParameterControlType>\r\n"
               "\t\t<LowerBound>0</LowerBound>\r\n\t\t<UpperBound>100</UpperBound>\r\n"
               "\t\t<StartKeyframe>-91445760000000000,42.,0,0,0,0,0,0</StartKeyframe>\r\n"
               "\t\t<Keyframes>" +
               std::string(1500, 'k') +
               "</Keyframes>\r\n"
               "\t</VideoComponentParam>\r\n";
}

// The packed project of about `mebibytes` MiB of XML, written once per size; its XML size in bytes.
struct Project
{
    fs::path path;
    size_t xmlBytes = 0;
};

Project project(int64_t mebibytes)
{
    // Generated projects are kept by requested size, so all five benchmarks reuse one file per
    // size within the process.
    static std::map<int64_t, Project> made;
    if (const auto found = made.find(mebibytes); found != made.end())
        return found->second;
    // A dry run writes about 64 KiB whatever the argument; otherwise 10 becomes 10 << 20 =
    // 10485760 bytes.
    const size_t target = dryRun() ? 64 * 1024 : static_cast<size_t>(mebibytes) << 20;
    Project result{workFolder() / ("project_" + std::to_string(mebibytes) + ".prproj"), 0};
    // Level 6, the same level the reference pipeline recompresses with.
    gzFile out = gzopen(result.path.c_str(), "wb6");
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<PremiereData Version=\"3\">\r\n";
    // The test counts flushed plus pending text before each item, so the body ends at or just past
    // the target, by less than one item.
    for (size_t n = 0; result.xmlBytes + xml.size() < target; ++n)
    {
        appendItem(xml, n);
        // Pending text is handed to zlib in chunks of just over 1 MiB, so a 100 MiB project never
        // sits whole in memory and each length fits gzwrite's unsigned count.
        if (xml.size() > (1 << 20))
        {
            gzwrite(out, xml.data(), static_cast<unsigned>(xml.size()));
            result.xmlBytes += xml.size();
            xml.clear();
        }
    }
    // The header and closing tag are counted too, so xmlBytes is the full XML text the commands
    // inflate.
    xml += "</PremiereData>\r\n";
    gzwrite(out, xml.data(), static_cast<unsigned>(xml.size()));
    result.xmlBytes += xml.size();
    gzclose(out);
    // In a dry run different sizes still get separate files, each about 64 KiB.
    made[mebibytes] = result;
    return result;
}

// Runs a program with standard output discarded and returns its peak resident size in KiB, or -1.
long runMeasured(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program path is repeated as argv[0]; the pointers stay valid because strings outlives
    // the spawn.
    std::vector<std::string> strings = {program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The child sees only these two variables; anything it resolves from USERPROFILE lies inside
    // the work folder.
    std::vector<std::string> environment = {"USERPROFILE=" + (workFolder() / "profile").string(),
                                            "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& s : environment)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; standard error stays inherited, so a command's messages
    // still show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a full path; it returns an error number
    // rather than setting errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage = {};
    // wait4 yields the child's resource usage with its status; a signal death or any nonzero exit
    // code reports -1.
    if (::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // On Linux ru_maxrss is in KiB, which measure divides by 1024 for MiB.
    return usage.ru_maxrss;
}

std::string corvanta()
{
    return std::string(CORVANTA_PLUGIN_DIR) + "/Corvanta";
}

void measure(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments,
             size_t xmlBytes)
{
    // The largest peak over all iterations is reported, not the last one.
    long peak = 0;
    for (auto _ : state)
    {
        const long rss = runMeasured(program, arguments);
        // The first failed run ends the case with an error, so neither bytes nor peak are set for
        // it.
        if (rss < 0)
        {
            state.SkipWithError("the command failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    // Throughput counts XML text, not packed bytes: three iterations on a 10 MiB project count 30
    // MiB over their real time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xmlBytes));
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_ZcatGzip6(benchmark::State& state)
{
    const Project p = project(state.range(0));
    const fs::path out = workFolder() / "pipeline.prproj";
    // The two paths become $0 and $1 of the script, so they reach the shell as arguments and never
    // need quoting inside its text.
    measure(state, "/bin/sh", {"-c", "zcat \"$0\" | gzip -6 > \"$1\"", p.path.string(), out.string()},
            p.xmlBytes);
}

void BM_TimeShiftFix(benchmark::State& state)
{
    const Project p = project(state.range(0));
    measure(state, corvanta(),
            {"-preventShiftIssueForPrProj", p.path.string(), (workFolder() / "fixed.prproj").string()},
            p.xmlBytes);
}

void BM_MediaPathList(benchmark::State& state)
{
    const Project p = project(state.range(0));
    measure(
        state, corvanta(),
        {"-convertPrprojToXML_and_getAllMediaPath", p.path.string(), (workFolder() / "list.txt").string()},
        p.xmlBytes);
}

// Rewrites the project unpacked by the listing, as the panel's second run does.
void BM_MediaPathRewrite(benchmark::State& state)
{
    const Project p = project(state.range(0));
    // This untimed listing run fails the case before timing; its time and memory are not counted.
    if (runMeasured(corvanta(), {"-convertPrprojToXML_and_getAllMediaPath", p.path.string(),
                                 (workFolder() / "list.txt").string()}) < 0)
    {
        state.SkipWithError("the listing failed");
        return;
    }
    // The output path is followed by pairs of a path found in the generated project (items 1 and
    // 2) and a new one for it.
    measure(state, corvanta(),
            {"-replaceAllMediaPathInXml_andConvertToPrproj", (workFolder() / "relinked.prproj").string(),
             "/Volumes/Shoot/clips/A1.braw", "/Volumes/Archive/A1.braw", "/Volumes/Shoot/clips/A2.braw",
             "/Volumes/Archive/A2.braw"},
            p.xmlBytes);
}

void BM_ConvertBmdProject(benchmark::State& state)
{
    const Project p = project(state.range(0));
    measure(state, corvanta(),
            {"-convertBmdProject", p.path.string(), (workFolder() / "converted.prproj").string()},
            p.xmlBytes);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    // A fixed count of three iterations, one when dry, as each spawns a process over a project of
    // up to 100 MiB; real time because the work happens in the child, not this process.
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(dryRun() ? 1 : 3);
    if (dryRun())
        bench->Arg(1);
    else
        bench->Arg(10)->Arg(100);
}
} // namespace

BENCHMARK(BM_ZcatGzip6)->Apply(sizes);
BENCHMARK(BM_TimeShiftFix)->Apply(sizes);
BENCHMARK(BM_MediaPathList)->Apply(sizes);
BENCHMARK(BM_MediaPathRewrite)->Apply(sizes);
BENCHMARK(BM_ConvertBmdProject)->Apply(sizes);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code form keeps a removal failure from throwing at exit; this deletes the
    // projects, outputs and profile folder together.
    fs::remove_all(workFolder(), ignored);
    return 0;
}
