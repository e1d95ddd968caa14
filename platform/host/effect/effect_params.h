/*
 * Lays out a parameter definition as a 56-byte header of change, UI and behaviour flags, a type
 * code, a persistent id and a 32-byte name, then a 120-byte union whose member follows param_type.
 * Layer, checkbox, popup, float slider and button each have a member; group start and group end
 * have none. Static asserts pin every header offset and the totals, so reordering a field or
 * growing a member fails to build.
 */
#pragma once
// The 176-byte parameter definition of the effect API. Field order is ours; its size is the host's.
#include "effect_api.h"

enum : int32_t
{
    PF_Param_LAYER = 0,
    PF_Param_CHECKBOX = 4,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15
};

enum : uint32_t
{
    PF_ChangeFlag_CHANGED_VALUE = 1
};

enum : uint32_t
{
    PF_PUI_STD_CONTROL_ONLY = 0x04,
    PF_PUI_DISABLED = 0x20,
    PF_PUI_INVISIBLE = 0x200
};

enum : uint32_t
{
    PF_ParamFlag_CANNOT_TIME_VARY = 0x02,
    PF_ParamFlag_CANNOT_INTERP = 0x04,
    PF_ParamFlag_START_COLLAPSED = 0x20,
    PF_ParamFlag_SUPERVISE = 0x40,
    PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS = 0x80,
    PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN = 0x200
};

struct PF_PopupDef
{
    int32_t value; // 1-based
    int16_t num_choices;
    int16_t dephault; // 1-based
    const char* u_names;
};
static_assert(sizeof(PF_PopupDef) == 16);

struct PF_CheckBoxDef
{
    int32_t value;
    uint8_t dephault;
    const char* u_label;
};
// value and the one-byte dephault take five bytes, so three padding bytes bring u_label to 8.
static_assert(offsetof(PF_CheckBoxDef, u_label) == 8);

struct PF_FloatSliderDef
{
    double value;
    double phase;
    // Two doubles fill 0 to 15 and this text 16 to 47, which is why valid_min sits at 48.
    char value_desc[32];
    float valid_min;
    float valid_max;
    float slider_min;
    float slider_max;
    // The default is a float at 64, while the live value is a double.
    float dephault;
    int16_t precision;
    int16_t display_flags;
    uint32_t fs_flags;
    float curve_tolerance;
};
static_assert(offsetof(PF_FloatSliderDef, valid_min) == 48);
static_assert(offsetof(PF_FloatSliderDef, dephault) == 64);
static_assert(offsetof(PF_FloatSliderDef, curve_tolerance) == 76);
static_assert(sizeof(PF_FloatSliderDef) == 80);

struct PF_ButtonDef
{
    int32_t value;
    const char* u_label;
};

struct PF_LayerParamDef
{
    PF_LayerDef* world;
};

union PF_ParamDefUnion
{
    PF_LayerParamDef ld;
    PF_PopupDef pd;
    PF_CheckBoxDef bd;
    PF_FloatSliderDef fs_d;
    PF_ButtonDef button_d;
    // The byte array fixes the union at 120 bytes whatever its members; the largest, fs_d, needs
    // only 80.
    uint8_t bytes[120];
};
static_assert(sizeof(PF_ParamDefUnion) == 120);

struct PF_ParamDef
{
    uint32_t uu_change_flags;
    uint32_t ui_flags;
    uint32_t flags;
    int32_t param_type;
    uint32_t uu_id; // the persistent id
    // Puts name at 24; 24 plus 32 places the union at 56, an 8-byte boundary, and 56 plus 120
    // gives 176.
    uint32_t reserved;
    char name[32];
    PF_ParamDefUnion u;
};
static_assert(offsetof(PF_ParamDef, ui_flags) == 4);
static_assert(offsetof(PF_ParamDef, flags) == 8);
static_assert(offsetof(PF_ParamDef, param_type) == 12);
static_assert(offsetof(PF_ParamDef, uu_id) == 16);
static_assert(offsetof(PF_ParamDef, name) == 24);
static_assert(offsetof(PF_ParamDef, u) == 56);
static_assert(sizeof(PF_ParamDef) == 176);

// 31 leaves one byte of name[32] for the terminating null.
constexpr size_t PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
