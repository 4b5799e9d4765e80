/* SPDX-License-Identifier: Zlib */
/* A libretro front end for the tests: loads a core, runs a cartridge for
 * a number of frames with no picture, no sound and no input, then writes
 * the machine's system RAM to a file.
 *
 *   libretro_run CORE CARTRIDGE FRAMES RAM-FILE
 *
 * The core's system and save folders are the cartridge's folder. Exit
 * status 0 when the RAM was written, 1 on any failure (with a message). */
#include <dlfcn.h>
#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The part of the libretro interface this front end speaks. */
struct retro_game_info {
    const char *path;
    const void *data;
    size_t size;
    const char *meta;
};

/* These numbers are the interface's own, so they must match what cores are built with. The last
   one is an argument to the memory queries, not an environment command. */
enum {
    ENVIRONMENT_GET_CAN_DUPE = 3,
    ENVIRONMENT_GET_SYSTEM_DIRECTORY = 9,
    ENVIRONMENT_SET_PIXEL_FORMAT = 10,
    ENVIRONMENT_GET_SAVE_DIRECTORY = 31,
    MEMORY_SYSTEM_RAM = 2
};

typedef bool (*environment_fn)(unsigned cmd, void *data);
typedef void (*video_fn)(const void *data, unsigned width, unsigned height, size_t pitch);
typedef void (*audio_fn)(int16_t left, int16_t right);
typedef size_t (*audio_batch_fn)(const int16_t *data, size_t frames);
typedef void (*input_poll_fn)(void);
typedef int16_t (*input_state_fn)(unsigned port, unsigned device, unsigned index, unsigned id);

/* Static because the core receives a pointer to it, not a copy. main fills it before the core can
   ask. */
static char folder[4096];

/* Answers the core's queries, which can come while main is still inside one of the core's set-up
   calls. False tells the core that a command is not supported. */
static bool environment(unsigned cmd, void *data)
{
    switch (cmd) {
    case ENVIRONMENT_GET_CAN_DUPE:
        *(bool *)data = true;
        /* A core told this may pass a null picture for a repeated frame, which is harmless here
           because video never reads its data. */
        return true;
    case ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case ENVIRONMENT_GET_SAVE_DIRECTORY:
        *(const char **)data = folder;
        return true;
    /* Any format will do, since the pictures are dropped. */
    case ENVIRONMENT_SET_PIXEL_FORMAT:
        return true;
    default:
        return false;
    }
}

static void video(const void *data, unsigned width, unsigned height, size_t pitch)
{
    (void)data;
    (void)width;
    (void)height;
    (void)pitch;
}

static void audio(int16_t left, int16_t right)
{
    (void)left;
    (void)right;
}

/* Returning the full count reports the whole batch as consumed, though nothing is played. */
static size_t audio_batch(const int16_t *data, size_t frames)
{
    (void)data;
    return frames;
}

static void input_poll(void) {}

/* Zero means no button pressed and every axis centred, for whatever port or device is asked about. */
static int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    (void)port;
    (void)device;
    (void)index;
    (void)id;
    return 0;
}

/* Always returns 1, so main can report and set the exit status in one return statement. A null
   cause leaves out the colon and the text after it. */
static int fail(const char *what, const char *name, const char *cause)
{
    printf("libretro_run: %s %s%s%s\n", what, name, cause ? ": " : "", cause ? cause : "");
    return 1;
}

/* Reads a whole file into a fresh block; NULL on failure, with a message. */
static unsigned char *load(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    unsigned char *data = NULL;
    long length;
    if (!f) {
        fail("cannot open", path, strerror(errno));
        return NULL;
    }
    /* The length is the offset of the end; the last seek goes back to the start for the read
       below. */
    if (fseek(f, 0, SEEK_END) != 0 || (length = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fail("cannot measure", path, strerror(errno));
        fclose(f);
        return NULL;
    }
    /* An empty file still asks for one byte, because malloc(0) may return NULL and would then look
       like a failure. */
    data = malloc(length > 0 ? (size_t)length : 1);
    if (!data || fread(data, 1, (size_t)length, f) != (size_t)length) {
        fail("cannot read", path, ferror(f) ? strerror(errno) : "shorter than measured");
        free(data);
        fclose(f);
        return NULL;
    }
    if (fclose(f) != 0) {
        fail("cannot close", path, strerror(errno));
        free(data);
        return NULL;
    }
    *size = (size_t)length;
    return data;
}

/* The core's entry points. */
struct core {
    /* Each member has the exact name of the core's exported symbol, because FIND uses one name for
       both. */
    void (*retro_set_environment)(environment_fn);
    void (*retro_set_video_refresh)(video_fn);
    void (*retro_set_audio_sample)(audio_fn);
    void (*retro_set_audio_sample_batch)(audio_batch_fn);
    void (*retro_set_input_poll)(input_poll_fn);
    void (*retro_set_input_state)(input_state_fn);
    void (*retro_init)(void);
    bool (*retro_load_game)(const struct retro_game_info *);
    void (*retro_run)(void);
    void *(*retro_get_memory_data)(unsigned);
    size_t (*retro_get_memory_size)(unsigned);
    void (*retro_unload_game)(void);
    void (*retro_deinit)(void);
};

/* Stores the address of the core's `name` into `*entry` (POSIX lets a
 * function pointer take dlsym's result through its object
 * representation); false when the core lacks it. */
static bool find(void *library, const char *name, void *entry)
{
    void *address = dlsym(library, name);
    if (!address)
        return false;
    memcpy(entry, &address, sizeof address);
    return true;
}

/* Works only inside main: it uses library, core and argv from there and returns from main at the
   first missing entry. It brings its own semicolon, so uses have none. */
#define FIND(name)                                                         \
    if (!find(library, #name, &core.name))                                 \
        return fail("no entry point", #name, argv[1]);

int main(int argc, char **argv)
{
    void *library;
    struct core core;
    struct retro_game_info game;
    unsigned char *cartridge;
    size_t size = 0;
    long frames;
    const void *ram;
    size_t ram_size;
    FILE *out;
    char *slash;

    if (argc != 5)
        return fail("usage:", "libretro_run CORE CARTRIDGE FRAMES RAM-FILE", NULL);
    frames = strtol(argv[3], NULL, 10);
    /* Refusing a length equal to the array's size keeps room for the terminator, so the copy below
       fits. */
    if (strlen(argv[2]) >= sizeof folder)
        return fail("path too long:", argv[2], NULL);
    strcpy(folder, argv[2]);
    /* "roms/game.bin" leaves "roms"; a bare "game.bin" has no slash and gives ".". */
    slash = strrchr(folder, '/');
    if (slash)
        *slash = '\0';
    else
        strcpy(folder, ".");

    /* RTLD_NOW resolves the core's symbols here, so a missing one fails the load instead of
       stopping a later frame. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail("cannot load core", argv[1], dlerror());
    {
        FIND(retro_set_environment)
        FIND(retro_set_video_refresh)
        FIND(retro_set_audio_sample)
        FIND(retro_set_audio_sample_batch)
        FIND(retro_set_input_poll)
        FIND(retro_set_input_state)
        FIND(retro_init)
        FIND(retro_load_game)
        FIND(retro_run)
        FIND(retro_get_memory_data)
        FIND(retro_get_memory_size)
        FIND(retro_unload_game)
        FIND(retro_deinit)

        cartridge = load(argv[2], &size);
        if (!cartridge)
            return 1;
        /* The environment callback goes in before retro_init, since the core may query it from
           then on. The other callbacks must be in place before the first retro_run. */
        core.retro_set_environment(environment);
        core.retro_init();
        core.retro_set_video_refresh(video);
        core.retro_set_audio_sample(audio);
        core.retro_set_audio_sample_batch(audio_batch);
        core.retro_set_input_poll(input_poll);
        core.retro_set_input_state(input_state);
        /* The game is offered both as a path and as bytes in memory. The block stays allocated
           until the core has been shut down, as the core may still refer to it. */
        game.path = argv[2];
        game.data = cartridge;
        game.size = size;
        game.meta = NULL;
        if (!core.retro_load_game(&game))
            return fail("the core refused", argv[2], NULL);
        /* Each call runs one frame; a count of zero or less runs none. */
        while (frames-- > 0)
            core.retro_run();
        /* The pointer leads into the core's own memory, so the RAM must be written out before the
           game is unloaded. */
        ram = core.retro_get_memory_data(MEMORY_SYSTEM_RAM);
        ram_size = core.retro_get_memory_size(MEMORY_SYSTEM_RAM);
        if (!ram || ram_size == 0)
            return fail("no system RAM in", argv[1], NULL);
        out = fopen(argv[4], "wb");
        if (!out)
            return fail("cannot open", argv[4], strerror(errno));
        if (fwrite(ram, 1, ram_size, out) != ram_size) {
            /* Saved first because fclose may overwrite errno. */
            const int cause = errno;
            fclose(out);
            return fail("cannot write", argv[4], strerror(cause));
        }
        /* Buffered bytes may reach the file only now, so a full disk can first show up here. */
        if (fclose(out) != 0)
            return fail("cannot close", argv[4], strerror(errno));
        core.retro_unload_game();
        core.retro_deinit();
        free(cartridge);
    }
    return 0;
}
