#pragma once
// The asynchronous reader of a file: the host announces frames, the reader queues their decodes at once, and
// hands each frame over from the host's cache or the decode queue when the host asks for it.
#include "PrivateData.h"
#include "TimingStats.h"

#include <cstdint>
#include <mutex>

struct SDKAsyncImporter
{
    char** handle = nullptr;
    BRAWI_PrivateData* data = nullptr; // a copy of the file's record, with a path of its own
    PrMemoryFuncs* memoryFuncs = nullptr;
    // Host threads call the reader at once, so its statistics lock.
    TimingStats statsAsyncRead{true};
    TimingStats statsGetFrame{true};
    int64_t lastReadTime = 0;
    std::mutex timingMutex;
    std::mutex uniqueIDMutex;
    uint64_t requestCounter = 1;
    int32_t number = 0;
};

// `number` is the reader's own, taken from asyncImporterCounter when the host asked for the reader.
int32_t SDKCreateAsyncImporter(stdParms* stdParms, imAsyncImporterCreationRec* record, int32_t number);
extern "C" int32_t xAsyncImportEntry(int32_t selector, void* param);
