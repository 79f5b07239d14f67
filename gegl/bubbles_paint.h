/* The bridge between the image editor's operation (C) and the painting core (C++): a picture's
 * settings in, one rectangle of its pixels out. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DappleorbBubbleSettings {
    int32_t width;
    int32_t height;
    int32_t step;
    int32_t seed_count;
    int32_t r;
    int32_t g;
    int32_t b;
    uint64_t seed;
    int tileable;
} DappleorbBubbleSettings;

/* A setting's lower limit, the upper limit of the window's bar and the initial position, read
 * off the window's settings table (window/settings.h): the properties' defaults and ranges. */
typedef struct DappleorbSettingRule {
    int32_t minimum;
    int32_t maximum;
    int32_t initial;
} DappleorbSettingRule;

extern const DappleorbSettingRule dappleorb_step_rule;
extern const DappleorbSettingRule dappleorb_seed_count_rule;
extern const DappleorbSettingRule dappleorb_r_rule;
extern const DappleorbSettingRule dappleorb_g_rule;
extern const DappleorbSettingRule dappleorb_b_rule;
/* The picture size of the programs without a window, 504 x 400. */
extern const int32_t dappleorb_default_width;
extern const int32_t dappleorb_default_height;

/* Reads a seed given as decimal digits (0 to 18446744073709551615, nothing else). Returns 0 and
 * leaves *seed alone for any other text. */
int dappleorb_parse_seed(const char* text, uint64_t* seed);

/* Whether the settings describe a picture that can be painted (a tileable one needs sides that
 * are multiples of the step). Returns 0 when they do; otherwise writes the reason, of at most
 * message_size bytes, and returns -1. */
int dappleorb_check_settings(const DappleorbBubbleSettings* settings, char* message,
                             int message_size);

/* A cache of prepared pictures; one per operation, safe to use from several threads at once. */
typedef struct DappleorbBubbleCache DappleorbBubbleCache;
DappleorbBubbleCache* dappleorb_bubble_cache_new(void);
void dappleorb_bubble_cache_free(DappleorbBubbleCache* cache);

/* Whether the reason why the settings describe no picture is news: 1 when it differs from the
 * last one offered, 0 when it is that one again. NULL (the settings are good again) forgets the
 * last, so that the same fault coming back is told again. The library prepares an operation
 * several times for one picture; each fault is told once. */
int dappleorb_bubble_cache_reason_is_new(DappleorbBubbleCache* cache, const char* reason);

/* Paints the rectangle of the picture whose top-left pixel is (x, y) and whose size is
 * width x height into rgba (R, G, B, A bytes, alpha 255; rows stride bytes apart). Returns 0 on
 * success; on failure writes a message of at most message_size bytes and returns -1. */
int dappleorb_paint_rectangle(DappleorbBubbleCache* cache, const DappleorbBubbleSettings* settings,
                              int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba,
                              size_t stride, char* message, int message_size);

#ifdef __cplusplus
}
#endif
