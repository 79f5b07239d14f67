/* dappleorb:bubbles, the bubble picture as a source operation of the image editor's graph
 * library: the same pixels as dappleorb-render paints for the same settings and seed. */
#include "bubbles_paint.h"

#include <gegl-plugin.h>
#include <gegl.h>

#ifdef GEGL_PROPERTIES

/* The properties are the operation header's own little language, kept as it reads. Their
 * defaults, lower limits and offered ranges come from the window's settings table through
 * bubbles_paint.h; the upper limits beyond the window's bars are the operation's own. */
/* clang-format off */
property_int (width, "Width", dappleorb_default_width)
    description ("Width of the whole picture in pixels, up to 1073741823, where the library's "
                 "plane ends; the operation paints any part of it")
    value_range (1, G_MAXINT / 2)
    ui_range (1, 8192)

property_int (height, "Height", dappleorb_default_height)
    description ("Height of the whole picture in pixels, up to 1073741823")
    value_range (1, G_MAXINT / 2)
    ui_range (1, 8192)

property_int (step, "Step", dappleorb_step_rule.initial)
    description ("Side of the square blocks in pixels; each block is shaded by the distance "
                 "from its top-left corner to the nearest seed")
    value_range (dappleorb_step_rule.minimum, G_MAXINT)
    ui_range (dappleorb_step_rule.minimum, dappleorb_step_rule.maximum)

property_int (seeds, "Seeds", dappleorb_seed_count_rule.initial)
    description ("Number of random seed points, each the centre of a bubble")
    value_range (dappleorb_seed_count_rule.minimum, 65536)
    ui_range (dappleorb_seed_count_rule.minimum, dappleorb_seed_count_rule.maximum)

property_int (r, "R", dappleorb_r_rule.initial)
    description ("Channel setting R, 1 (a gentle fall to black) to 6 (the steepest); "
                 "it shades the blue of the picture")
    value_range (dappleorb_r_rule.minimum, dappleorb_r_rule.maximum)

property_int (g, "G", dappleorb_g_rule.initial)
    description ("Channel setting G, 1 to 6; it shades the green of the picture")
    value_range (dappleorb_g_rule.minimum, dappleorb_g_rule.maximum)

property_int (b, "B", dappleorb_b_rule.initial)
    description ("Channel setting B, 1 to 6; it shades the red of the picture")
    value_range (dappleorb_b_rule.minimum, dappleorb_b_rule.maximum)

property_string (seed, "Seed", "0")
    description ("The random source's seed, decimal digits from 0 to 18446744073709551615; "
                 "the same seed and settings give the same picture")

property_boolean (tileable, "Tileable", FALSE)
    description ("The picture wraps around, so that it tiles without a seam; width and "
                 "height must then be multiples of the step, and the operation covers the "
                 "whole plane with copies of the picture")

/* clang-format on */

#else

#define GEGL_OP_SOURCE
#define GEGL_OP_NAME dappleorb_bubbles
#define GEGL_OP_C_SOURCE bubbles_op.c

#include "gegl-op.h"

static const Babl* pixel_format(void) {
    return babl_format("R'G'B'A u8");
}

/* The picture the properties describe, or FALSE with the reason in message. */
static gboolean read_settings(GeglProperties* o, DappleorbBubbleSettings* settings, char* message,
                              int message_size) {
    settings->width = o->width;
    settings->height = o->height;
    settings->step = o->step;
    settings->seed_count = o->seeds;
    settings->r = o->r;
    settings->g = o->g;
    settings->b = o->b;
    settings->tileable = o->tileable;
    if (!dappleorb_parse_seed(o->seed, &settings->seed)) {
        g_snprintf(message, (gulong)message_size,
                   "seed \"%s\" is not a number from 0 to 18446744073709551615",
                   o->seed ? o->seed : "");
        return FALSE;
    }
    return dappleorb_check_settings(settings, message, message_size) == 0;
}

/* Settings that describe no picture give the operation no extent: the library then asks it for
 * nothing and leaves the output empty, and the reason is told once, however often the library
 * prepares the operation for it. */
static gboolean settings_usable(GeglProperties* o, gboolean tell) {
    DappleorbBubbleSettings settings;
    char message[256];
    const gboolean usable = read_settings(o, &settings, message, sizeof message);

    if (tell && o->user_data != NULL &&
        dappleorb_bubble_cache_reason_is_new(o->user_data, usable ? NULL : message))
        g_warning("dappleorb:bubbles: %s; the operation paints nothing", message);
    return usable;
}

static void prepare(GeglOperation* operation) {
    GeglProperties* o = GEGL_PROPERTIES(operation);

    gegl_operation_set_format(operation, "output", pixel_format());
    /* Made here, before any thread asks for a rectangle. */
    if (o->user_data == NULL)
        o->user_data = dappleorb_bubble_cache_new();
    settings_usable(o, TRUE);
}

static GeglRectangle get_bounding_box(GeglOperation* operation) {
    GeglProperties* o = GEGL_PROPERTIES(operation);
    GeglRectangle whole = {0, 0, o->width, o->height};
    GeglRectangle nothing = {0, 0, 0, 0};

    if (!settings_usable(o, FALSE))
        return nothing;
    return o->tileable ? gegl_rectangle_infinite_plane() : whole;
}

/* A rectangle that cannot be painted is left transparent, never unset: the library's tiles
 * then hold what it was told they hold. */
static gboolean fail(GeglBuffer* output, const GeglRectangle* result, const char* message) {
    g_warning("dappleorb:bubbles: %s", message);
    gegl_buffer_clear(output, result);
    return FALSE;
}

static gboolean process(GeglOperation* operation, GeglBuffer* output, const GeglRectangle* result,
                        gint level) {
    GeglProperties* o = GEGL_PROPERTIES(operation);
    DappleorbBubbleSettings settings;
    char message[256];
    guchar* pixels;
    gboolean done;

    (void)level;
    if (!read_settings(o, &settings, message, sizeof message))
        return fail(output, result, message);
    if (o->user_data == NULL)
        return fail(output, result, "no memory for the picture's plan");

    /* The library's own row stride is an int. */
    if (result->width > G_MAXINT / 4)
        return fail(output, result, "a rectangle is too wide to paint in one piece");
    pixels = g_try_malloc((gsize)result->width * (gsize)result->height * 4);
    if (pixels == NULL)
        return fail(output, result, "no memory for the rectangle");
    done = dappleorb_paint_rectangle(o->user_data, &settings, result->x, result->y, result->width,
                                     result->height, pixels, (size_t)result->width * 4, message,
                                     sizeof message) == 0;
    if (done)
        gegl_buffer_set(output, result, 0, pixel_format(), pixels, GEGL_AUTO_ROWSTRIDE);
    g_free(pixels);
    return done ? TRUE : fail(output, result, message);
}

static void finalize(GObject* object) {
    GeglProperties* o = GEGL_PROPERTIES(object);

    dappleorb_bubble_cache_free(o->user_data);
    o->user_data = NULL;
    G_OBJECT_CLASS(gegl_op_parent_class)->finalize(object);
}

static void gegl_op_class_init(GeglOpClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GeglOperationClass* operation_class = GEGL_OPERATION_CLASS(klass);
    GeglOperationSourceClass* source_class = GEGL_OPERATION_SOURCE_CLASS(klass);

    object_class->finalize = finalize;
    source_class->process = process;
    operation_class->prepare = prepare;
    operation_class->get_bounding_box = get_bounding_box;
    operation_class->threaded = TRUE;

    gegl_operation_class_set_keys(
        operation_class, "name", "dappleorb:bubbles", "title", "Dappleorb bubbles", "categories",
        "render", "description",
        "Random bubbles: seed points scattered over the picture, every block "
        "shaded by its distance to the nearest seed",
        NULL);
}

#endif
