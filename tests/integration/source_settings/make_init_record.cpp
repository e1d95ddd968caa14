// Writes the source-settings record an importer would answer for a clip, so the simulated Premiere Pro can
// play the importer's part in effect-only tests: make_init_record PLUGIN_FOLDER CLIP OUT
#include "Instance.h"
#include "Manager.h"
#include "os/Text.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: make_init_record PLUGIN_FOLDER CLIP OUT\n");
        return 2;
    }
    createInstance(PluginKind::Importer);
    initBM(corvanta::text::utf8ToWide(std::string(argv[1]) + "/"));
    dnBRAW_Manager& manager = createManager();
    manager.init();
    int exitCode = 1;
    uint64_t clipID = 0;
    if (!manager.m_errorInfo.failed &&
        dnBRAW_Manager::AddClipIfNew(corvanta::text::utf8ToWide(argv[2]), clipID) == 0)
    {
        SourceSettingsInitData local;
        SourceSettingsInitData* record = &local;
        ResultStatus status;
        bool generated = false;
        dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, &record, generated, clipID);
        if (!status.failed)
        {
            SourceSettingsInitData answer = *record;
            answer.hasReachedTheImporter = 1;
            answer.isOnError = 0;
            std::ofstream out(argv[3], std::ios::binary);
            out.write(reinterpret_cast<const char*>(&answer), sizeof(answer));
            exitCode = out ? 0 : 1;
        }
    }
    destroyManager();
    releaseInstance();
    return exitCode;
}
