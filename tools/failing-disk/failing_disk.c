/* A FUSE file system of one read-only file, "disk": the bytes of a backing image, except
 * in chosen byte ranges, where a read behaves as on a failing disk. It stands in for a
 * failing disk that ddrescue images (tools/make-ddrescue-maps.sh), and that Brevinor
 * reads directly in the tests of skipping ahead and of reads that hang.
 *
 * Usage: failing-disk IMAGE RANGE[,RANGE...] MOUNTPOINT [FUSE options]
 * RANGE is START:LENGTH[:MODE]; a read that reaches the range
 *   eio       fails with EIO at once (the default)
 *   eio=MS    fails with EIO after MS milliseconds, as a bad sector a disk retries
 *   slow=MS   succeeds after MS milliseconds
 *   hang      does not return until the file system is unmounted (or ten minutes pass)
 * A read that reaches several ranges behaves as the worst of them.
 * Reads pass straight through (direct_io), so each read reaches the check. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum mode { MODE_SLOW, MODE_EIO, MODE_HANG };

struct range {
    unsigned long long start, length;
    enum mode mode;
    unsigned delay_ms;
};

static int image_fd = -1;
static off_t image_size;
static struct range ranges[64];
static int range_count;

static void sleep_ms(unsigned ms) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static int disk_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = image_size;
    return 0;
}

static int disk_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                        enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, "disk", NULL, 0, 0);
    return 0;
}

static int disk_open(const char* path, struct fuse_file_info* fi) {
    if (strcmp(path, "/disk") != 0) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    return 0;
}

static int disk_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)path, (void)fi;
    const unsigned long long from = (unsigned long long)offset, to = from + size;
    int hit = 0;
    enum mode worst = MODE_SLOW;
    unsigned delay = 0;
    for (int i = 0; i < range_count; ++i) {
        const struct range* r = &ranges[i];
        if (!(from < r->start + r->length && r->start < to)) continue;
        if (!hit || r->mode > worst) worst = r->mode;
        if (r->delay_ms > delay) delay = r->delay_ms;
        hit = 1;
    }
    if (hit && worst == MODE_HANG) {
        struct fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
        for (int waited = 0; waited < 600 * 100 && !fuse_session_exited(session); ++waited) sleep_ms(10);
        return -EIO;
    }
    if (hit && delay != 0) sleep_ms(delay);
    if (hit && worst == MODE_EIO) return -EIO;
    const ssize_t got = pread(image_fd, buf, size, offset);
    return got < 0 ? -errno : (int)got;
}

static const struct fuse_operations operations = {
    .getattr = disk_getattr,
    .readdir = disk_readdir,
    .open = disk_open,
    .read = disk_read,
};

static int parse_range(const char* text, struct range* r) {
    char mode[32] = "";
    r->mode = MODE_EIO;
    r->delay_ms = 0;
    if (sscanf(text, "%llu:%llu:%31s", &r->start, &r->length, mode) < 2) return 0;
    if (mode[0] == '\0' || strcmp(mode, "eio") == 0) return 1;
    if (strcmp(mode, "hang") == 0) {
        r->mode = MODE_HANG;
        return 1;
    }
    if (sscanf(mode, "eio=%u", &r->delay_ms) == 1) return 1;
    if (sscanf(mode, "slow=%u", &r->delay_ms) == 1) {
        r->mode = MODE_SLOW;
        return 1;
    }
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s IMAGE START:LENGTH[:MODE][,...] MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    image_fd = open(argv[1], O_RDONLY);
    if (image_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    image_size = lseek(image_fd, 0, SEEK_END);
    for (char* text = strtok(argv[2], ","); text != NULL; text = strtok(NULL, ",")) {
        if (range_count == 64 || !parse_range(text, &ranges[range_count])) {
            fprintf(stderr, "bad range %s\n", text);
            return 2;
        }
        ++range_count;
    }
    // FUSE takes the mount point and its own options: drop IMAGE and the ranges.
    argv[2] = argv[0];
    return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
