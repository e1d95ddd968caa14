#pragma once
// The handlers only the Premiere Pro source-settings effect has: the host it serves, the importer's answer to
// the init-data command, and the translation of its parameters into the clip's prefs for the importer.
#include "EffectFramework.h"

PF_Err acceptSourceSettingsHost(HostApp host, PF_InData* in_data, PF_OutData* out_data);
// Without the importer (a merged clip), the instance is rebuilt from the camera the project kept; an importer
// on error refuses the instance.
ResultStatus checkSourceSettingsImporterAnswer(SourceSettingsInitData* record, uint8_t* initDataFlag,
                                               const FlatEffectData* flat);
PF_Err TranslateParamsToPrefs(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              PF_TranslateParamsToPrefsExtra* extra);
