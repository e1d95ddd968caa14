#pragma once
// The asynchronous reader the importer hands to the host at imCreateAsyncImporter: its entry is called
// with these selectors and their blocks (importer_records.h).
#include <cstdint>

extern "C"
{
    enum AsyncImporterSelector : int32_t
    {
        aiInitiateAsyncRead = 0,         // aiAsyncRequest*
        aiCancelAsyncRead = 1,           // aiAsyncRequest*
        aiFlush = 2,                     // the reader
        aiGetFrame = 3,                  // imSourceVideoRec*
        aiClose = 4,                     // the reader
        aiContinueToWaitForAsyncIO = 5,  // aiContinueToWaitRec*
        aiSelectEfficientRenderTime = 6, // a block whose first pointer is the reader
    };

    typedef int32_t (*xAsyncImportEntryFunc)(int32_t selector, void* param);
}
