/* Preloaded into a Qt program under X to note when it first puts pixels on
 * screen: the first image or area its backing store sends to the X server.
 * The moment (CLOCK_MONOTONIC, seconds) goes to the file named by
 * BENCH_FIRST_PAINT_FILE; the call itself is passed on unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

/* From xcb/shm.h, which only the MIT-SHM development package carries. */
typedef uint32_t xcb_shm_seg_t;

/* The real function: the next definition after this library, or, since Qt's
 * platform plugin loads libxcb privately, the one in the library that plugin
 * has already loaded. */
static void* real_function(const char* library, const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f) return f;
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    return handle ? dlsym(handle, name) : NULL;
}

static void note_first_paint(void) {
    static int noted = 0;
    if (noted) return;
    noted = 1;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("BENCH_FIRST_PAINT_FILE");
    if (!path || !*path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    fclose(f);
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src, xcb_drawable_t dst,
                                xcb_gcontext_t gc, int16_t sx, int16_t sy, int16_t dx, int16_t dy,
                                uint16_t w, uint16_t h) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t,
                                     xcb_gcontext_t, int16_t, int16_t, int16_t, int16_t, uint16_t,
                                     uint16_t);
    if (!real) *(void**)&real = real_function("libxcb.so.1", "xcb_copy_area");
    note_first_paint();
    return real(c, src, dst, gc, sx, sy, dx, dy, w, h);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, xcb_shm_seg_t shmseg, uint32_t offset) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                     int16_t, uint8_t, uint8_t, uint8_t, xcb_shm_seg_t, uint32_t);
    if (!real) *(void**)&real = real_function("libxcb-shm.so.0", "xcb_shm_put_image");
    note_first_paint();
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
                dst_x, dst_y, depth, format, send_event, shmseg, offset);
}
