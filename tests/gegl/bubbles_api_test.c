/* dappleorb:bubbles through the graph library's C interface: a rectangle blitted into memory
 * holds, byte for byte, the renderer's pixels at that place. */
#include <gegl.h>
#include <glib/gstdio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each byte is widened to 32 bits before shifting, so a top byte of 128 or more cannot overflow a
   signed int, and the result does not depend on the host's byte order. */
static guint32 read_le32(const guchar* bytes) {
    return (guint32)bytes[0] | (guint32)bytes[1] << 8 | (guint32)bytes[2] << 16 |
           (guint32)bytes[3] << 24;
}

int main(int argc, char** argv) {
    const gint width = 90, height = 70;
    /* The rectangle ends at column 74 and row 64, inside the 90 by 70 picture, so each of its
       pixels has a counterpart in the renderer's file. */
    GeglRectangle rect = {13, 5, 61, 59};
    gchar *folder, *bmp_path, *command, *contents = NULL;
    gsize length = 0;
    guchar* pixels;
    GeglNode *graph, *bubbles;
    int failures = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s RENDERER\n", argv[0]);
        return 2;
    }
    gegl_init(NULL, NULL);
    if (!gegl_has_operation("dappleorb:bubbles")) {
        fprintf(stderr, "dappleorb:bubbles is not loaded\n");
        return 1;
    }

    folder = g_dir_make_tmp("dappleorb-gegl-XXXXXX", NULL);
    if (folder == NULL) {
        fprintf(stderr, "no temporary folder could be made\n");
        return 1;
    }
    bmp_path = g_build_filename(folder, "renderer.bmp", NULL);
    command = g_strdup_printf("'%s' --width %d --height %d --step 4 --seeds 6 --rgb 5,2,3 "
                              "--seed 77 -o '%s'",
                              argv[1], width, height, bmp_path);
    /* The renderer must finish before its file is read. The exact length, 54 + 4 * 90 * 70 = 25254
       bytes, confirms four bytes a pixel without row padding, which the indexing below relies on. */
    if (system(command) != 0 || !g_file_get_contents(bmp_path, &contents, &length, NULL) ||
        length != 54 + 4 * (gsize)width * height) {
        fprintf(stderr, "the renderer gave no picture\n");
        g_remove(bmp_path);
        g_rmdir(folder);
        return 1;
    }

    graph = gegl_node_new();
    /* These values must match the renderer's command line above. The seed goes in as text, unlike
       the integer properties, and NULL ends the list. */
    bubbles = gegl_node_new_child(graph, "operation", "dappleorb:bubbles", "width", width, "height",
                                  height, "step", 4, "seeds", 6, "r", 5, "g", 2, "b", 3, "seed",
                                  "77", NULL);
    /* Zeroed memory gives any pixel the blit leaves unwritten an alpha of 0, which fails the
       comparison with 255. */
    pixels = g_malloc0((gsize)rect.width * rect.height * 4);
    gegl_node_blit(bubbles, 1.0, &rect, babl_format("R'G'B'A u8"), pixels, GEGL_AUTO_ROWSTRIDE,
                   GEGL_BLIT_DEFAULT);

    {
        /* A BMP header stores the offset of its pixel data at byte 10. */
        const guchar* rows = (const guchar*)contents + read_le32((const guchar*)contents + 10);
        gint x, y;
        /* For y = 0 and x = 0 the file row is 70 - 1 - 5 = 64, so the pixel starts 4 * (64 * 90 +
           13) = 23092 bytes into the rows. */
        for (y = 0; y < rect.height; ++y)
            for (x = 0; x < rect.width; ++x) {
                /* The file's rows run bottom-up, blue, green, red, unused. */
                const guchar* file =
                    rows + 4 * ((gsize)(height - 1 - (rect.y + y)) * width + rect.x + x);
                const guchar* got = pixels + 4 * ((gsize)y * rect.width + x);
                if (got[0] != file[2] || got[1] != file[1] || got[2] != file[0] || got[3] != 255) {
                    /* Every difference counts towards the exit status, but only the first three
                       are printed. */
                    if (++failures <= 3)
                        fprintf(stderr, "pixel (%d, %d) differs\n", rect.x + x, rect.y + y);
                }
            }
    }

    /* The graph owns its child node, so this one release covers both. */
    g_object_unref(graph);
    g_free(pixels);
    /* The picture goes first because g_rmdir removes only an empty folder. */
    g_remove(bmp_path);
    g_rmdir(folder);
    g_free(contents);
    g_free(command);
    g_free(bmp_path);
    g_free(folder);
    gegl_exit();
    if (failures)
        fprintf(stderr, "%d pixels differ\n", failures);
    return failures ? 1 : 0;
}
