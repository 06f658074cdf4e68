/*
 * Builds the lookup from enum names to their numbers, keyed by exact, case-sensitive text and made
 * anew at each call, so a caller may change its copy. Several names share a number, so the table
 * works from name to value only.
 */
#include "app/stylesheet/KVStyleSheetEnumLoader.h"

std::map<std::string, std::int64_t> KVStyleSheetEnumLoader::loadSupportedEnums() {
    // Control states other than normal are bits (1, 2, 4), so they can be combined. The 64-bit
    // value type keeps 0xFF000000 as positive 4278190080, which a signed 32-bit int cannot hold.
    return {
        {"NSTextAlignmentLeft", 0},
        {"NSTextAlignmentCenter", 1},
        {"NSTextAlignmentRight", 2},
        {"NSTextAlignmentJustified", 3},
        {"NSTextAlignmentNatural", 4},
        {"UITextAlignmentLeft", 0},
        {"UITextAlignmentCenter", 1},
        {"UITextAlignmentRight", 2},
        {"UIBarMetricsDefault", 0},
        {"UIBarMetricsLandscapePhone", 1},
        {"UIControlStateNormal", 0},
        {"UIControlStateHighlighted", 1},
        {"UIControlStateDisabled", 2},
        {"UIControlStateSelected", 4},
        {"UIControlStateApplication", 0x00FF0000},
        {"UIControlStateReserved", 0xFF000000},
        {"UIControlContentVerticalAlignmentCenter", 0},
        {"UIControlContentVerticalAlignmentTop", 1},
        {"UIControlContentVerticalAlignmentBottom", 2},
        {"UIControlContentVerticalAlignmentFill", 3},
        {"UIControlContentHorizontalAlignmentCenter", 0},
        {"UIControlContentHorizontalAlignmentLeft", 1},
        {"UIControlContentHorizontalAlignmentRight", 2},
        {"UIControlContentHorizontalAlignmentFill", 3},
    };
}
