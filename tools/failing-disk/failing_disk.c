/* A FUSE file system of one read-only file, "disk": the bytes of a backing image, except
 * that any read reaching one of the chosen byte ranges fails with EIO, as a disk with bad
 * sectors there would. It stands in for a failing disk that ddrescue images, so that the
 * image and the map file come from ddrescue itself (tools/make-ddrescue-map.sh).
 *
 * Usage: failing-disk IMAGE START:LENGTH[,START:LENGTH...] MOUNTPOINT [FUSE options]
 * Reads pass straight through (direct_io), so each read ddrescue makes reaches the check. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int image_fd = -1;
static off_t image_size;
static unsigned long long bad_start[64], bad_length[64];
static int bad_count;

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
    for (int i = 0; i < bad_count; ++i) {
        if (from < bad_start[i] + bad_length[i] && bad_start[i] < to) return -EIO;
    }
    const ssize_t got = pread(image_fd, buf, size, offset);
    return got < 0 ? -errno : (int)got;
}

static const struct fuse_operations operations = {
    .getattr = disk_getattr,
    .readdir = disk_readdir,
    .open = disk_open,
    .read = disk_read,
};

int main(int argc, char* argv[]) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s IMAGE START:LENGTH[,...] MOUNTPOINT [FUSE options]\n", argv[0]);
        return 2;
    }
    image_fd = open(argv[1], O_RDONLY);
    if (image_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    image_size = lseek(image_fd, 0, SEEK_END);
    for (char* range = strtok(argv[2], ","); range != NULL && bad_count < 64; range = strtok(NULL, ",")) {
        if (sscanf(range, "%llu:%llu", &bad_start[bad_count], &bad_length[bad_count]) != 2) {
            fprintf(stderr, "bad range %s\n", range);
            return 2;
        }
        ++bad_count;
    }
    // FUSE takes the mount point and its own options: drop IMAGE and the ranges.
    argv[2] = argv[0];
    return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
