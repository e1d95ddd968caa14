#pragma once
// Frame size selection and synchronous frames.
#include "PrivateData.h"
#include "host/importer/importer_records.h"

int32_t SelectClipFrameDescriptor(imClipFrameDescriptorRec* record);
int32_t SDKGetSourceVideo();
// Decodes the frame of `record` on the calling thread and delivers it, from the host's cache when it is
// there.
int32_t BRAWI_Import_Frame_Sync(const imSourceVideoRec& record, BRAWI_PrivateData* data);
// A new frame of `format` filled with one colour, delivered into `out`; not cached.
int32_t deliverErrorFrame(BRAWI_PrivateData* data, const imFrameFormat& format, PPixHand* out, uint8_t red,
                          uint8_t green, uint8_t blue);
