// Shadow copies through libvshadow. The library reads the volume through a libbfio handle
// whose callbacks read our VolumeReader, so that a snapshot of a partition inside a
// container is read through the same chain of readers as the volume itself.
#include <libbfio.h>
#include <libvshadow.h>

#include <cstdio>
#include <mutex>

#include "platform/LibyalVolume.h"
#include "platform/SharedLibrary.h"
#include "platform/VshadowVolume.h"

namespace brevinor {
namespace {

namespace vshadow {
// The functions called, bound from libvshadow when the first volume's snapshots are asked for.
#define VSHADOW_FUNCTIONS(X)                                                                                      \
    X(libvshadow_volume_initialize) X(libvshadow_volume_free) X(libvshadow_volume_open_file_io_handle)          \
    X(libvshadow_volume_close) X(libvshadow_volume_get_number_of_stores) X(libvshadow_volume_get_store)          \
    X(libvshadow_store_free) X(libvshadow_store_read_buffer_at_offset) X(libvshadow_store_get_volume_size)       \
    X(libvshadow_store_get_identifier) X(libvshadow_store_get_creation_time) X(libvshadow_error_free)            \
    X(libvshadow_error_backtrace_sprint) X(libvshadow_check_volume_signature_file_io_handle)
// OpenShadowCopies checks this library's error text before anything here calls vshadow::Lib().
BREVINOR_SHARED_LIBRARY(VshadowLibrary, BREVINOR_LIBVSHADOW_SONAME, VSHADOW_FUNCTIONS)
}  // namespace vshadow

namespace bfio {
// libvshadow reads through libbfio; its handle is made here, with our reader behind it.
#define BFIO_FUNCTIONS(X) X(libbfio_handle_initialize) X(libbfio_handle_free) X(libbfio_error_free)
BREVINOR_SHARED_LIBRARY(BfioLibrary, BREVINOR_LIBBFIO_SONAME, BFIO_FUNCTIONS)
}  // namespace bfio

// Gives TakeLibyalError libvshadow's error type and the calls that free and print it.
struct VshadowApi {
    using Error = libvshadow_error_t;
    static void FreeError(Error** error) { vshadow::Lib().libvshadow_error_free(error); }
    static int Backtrace(Error* error, char* text, size_t size) {
        return vshadow::Lib().libvshadow_error_backtrace_sprint(error, text, size);
    }
};

// The libbfio handle's state: the reader and where the next sequential read starts.
struct ReaderHandle {
    // Not owned: the catalog's volume_ keeps this reader alive for as long as the libbfio handle
    // exists.
    VolumeReader* reader = nullptr;
    // Set by SeekReader and advanced by ReadReader; libbfio reads sequentially from it.
    std::uint64_t position = 0;
};

// The io pointer libbfio passes back is the ReaderHandle that Load and CloneReader cast to
// intptr_t*.
ReaderHandle* AsReader(intptr_t* io) { return reinterpret_cast<ReaderHandle*>(io); }

// Deletes only the ReaderHandle, never the VolumeReader behind it.
int FreeReader(intptr_t** io, libbfio_error_t**) {
    if (io != nullptr) {
        delete AsReader(*io);
        *io = nullptr;
    }
    return 1;
}
// A clone shares the reader but starts at position 0, so the original and the clone seek
// independently.
int CloneReader(intptr_t** destination, intptr_t* source, libbfio_error_t**) {
    if (destination == nullptr) return -1;
    *destination = source == nullptr ? nullptr : reinterpret_cast<intptr_t*>(new ReaderHandle{AsReader(source)->reader, 0});
    return 1;
}
// Opening and closing do nothing: the reader is already open, and its owner closes it.
int OpenReader(intptr_t*, int, libbfio_error_t**) { return 1; }
int CloseReader(intptr_t*, libbfio_error_t**) { return 0; }
// Reads at the current position and moves it on by the count read; a short count near the end is
// returned as it is.
ssize_t ReadReader(intptr_t* io, uint8_t* buffer, size_t size, libbfio_error_t**) {
    ReaderHandle* handle = AsReader(io);
    const std::size_t got = handle->reader->ReadAt(handle->position, MutableByteView(buffer, size));
    // A read that fails where the volume has bytes is the library's error, not its end.
    if (got == 0 && size != 0 && handle->position < handle->reader->Size()) return -1;
    handle->position += got;
    return static_cast<ssize_t>(got);
}
// The handle is only ever read; any write is refused.
ssize_t WriteReader(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) { return -1; }
// The base is 0 for SEEK_SET, the position for SEEK_CUR and the size for SEEK_END. A seek to
// before 0 is refused: at position 100, SEEK_CUR -200 gives -1. A seek past the end is allowed,
// and reads from there return 0.
off64_t SeekReader(intptr_t* io, off64_t offset, int whence, libbfio_error_t**) {
    ReaderHandle* handle = AsReader(io);
    const std::uint64_t base = whence == SEEK_CUR ? handle->position : whence == SEEK_END ? handle->reader->Size() : 0;
    if (offset < 0 && static_cast<std::uint64_t>(-offset) > base) return -1;
    handle->position = base + offset;
    return static_cast<off64_t>(handle->position);
}
int ReaderExists(intptr_t*, libbfio_error_t**) { return 1; }
int ReaderIsOpen(intptr_t*, libbfio_error_t**) { return 1; }
int ReaderSize(intptr_t* io, size64_t* size, libbfio_error_t**) {
    *size = AsReader(io)->reader->Size();
    return 1;
}

// "600f0b69-5bdf-11e3-9d6c-005056c00008": the first three groups are stored little-endian.
std::string GuidText(const std::uint8_t g[16]) {
    // 36 characters and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", g[3], g[2],
                  g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// Owns the libbfio handle, the libvshadow volume and its stores. Because of
// enable_shared_from_this, it must be held by a shared_ptr, as OpenShadowCopies makes it, before
// Open is called.
class VshadowCatalog final : public ShadowCopies, public std::enable_shared_from_this<VshadowCatalog> {
public:
    VshadowCatalog(std::shared_ptr<VolumeReader> volume) : volume_(std::move(volume)) {}
    // Frees in reverse order of setup: the stores, then the volume, which reads through file_,
    // then file_ itself. Members left set by a Load that failed partway are freed here too.
    ~VshadowCatalog() override {
        for (libvshadow_store_t*& store : stores_) vshadow::Lib().libvshadow_store_free(&store, nullptr);
        if (handle_ != nullptr) {
            vshadow::Lib().libvshadow_volume_close(handle_, nullptr);
            vshadow::Lib().libvshadow_volume_free(&handle_, nullptr);
        }
        if (file_ != nullptr) bfio::Lib().libbfio_handle_free(&file_, nullptr);
    }
    VshadowCatalog(const VshadowCatalog&) = delete;
    VshadowCatalog& operator=(const VshadowCatalog&) = delete;

    // Opens the catalog; the error words are the library's.
    Result<void> Load() {
        libbfio_error_t* bfioError = nullptr;
        // Ownership passes to file_ once initialization succeeds, and it is released through
        // FreeReader; only a failed initialization deletes it here.
        auto* io = new ReaderHandle{volume_.get(), 0};
        if (bfio::Lib().libbfio_handle_initialize(&file_, reinterpret_cast<intptr_t*>(io), FreeReader, CloneReader,
                                                  OpenReader, CloseReader, ReadReader, WriteReader, SeekReader,
                                                  ReaderExists, ReaderIsOpen, ReaderSize,
                                                  LIBBFIO_FLAG_IO_HANDLE_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_FUNCTION,
                                                  &bfioError) != 1) {
            delete io;
            if (bfioError != nullptr) bfio::Lib().libbfio_error_free(&bfioError);
            return Error::Plain("cannot set up the reads of the shadow copies");
        }
        libvshadow_error_t* error = nullptr;
        // A volume without the shadow copies' header is the common case, not damage.
        const int signature = vshadow::Lib().libvshadow_check_volume_signature_file_io_handle(file_, &error);
        // 0 means the volume has no catalog header; any value other than 1 is a read failure.
        if (signature == 0) return Error::Plain(kNoShadowCopiesText);
        if (signature != 1) return Error::Plain("cannot read the shadow copies: " + TakeLibyalError<VshadowApi>(error));
        if (vshadow::Lib().libvshadow_volume_initialize(&handle_, &error) != 1 ||
            vshadow::Lib().libvshadow_volume_open_file_io_handle(handle_, file_, LIBVSHADOW_OPEN_READ, &error) != 1) {
            return Error::Plain("cannot read the shadow copies: " + TakeLibyalError<VshadowApi>(error));
        }
        // Store index i is numbered i + 1 in the list.
        int count = 0;
        if (vshadow::Lib().libvshadow_volume_get_number_of_stores(handle_, &count, &error) != 1) {
            return Error::Plain("cannot read the shadow copies: " + TakeLibyalError<VshadowApi>(error));
        }
        for (int i = 0; i < count; ++i) {
            libvshadow_store_t* store = nullptr;
            if (vshadow::Lib().libvshadow_volume_get_store(handle_, i, &store, &error) != 1) {
                return Error::Plain("cannot read shadow copy " + std::to_string(i + 1) + ": " +
                                    TakeLibyalError<VshadowApi>(error));
            }
            // Kept before its facts are read, so the destructor frees the store even if reading
            // them fails.
            stores_.push_back(store);
            ShadowCopy copy;
            copy.number = static_cast<unsigned>(i + 1);
            std::uint8_t guid[16] = {};
            size64_t size = 0;
            if (vshadow::Lib().libvshadow_store_get_creation_time(store, &copy.creationTime, &error) != 1 ||
                vshadow::Lib().libvshadow_store_get_volume_size(store, &size, &error) != 1 ||
                vshadow::Lib().libvshadow_store_get_identifier(store, guid, sizeof guid, &error) != 1) {
                return Error::Plain("cannot read shadow copy " + std::to_string(i + 1) + ": " +
                                    TakeLibyalError<VshadowApi>(error));
            }
            copy.volumeSize = size;
            copy.identifier = GuidText(guid);
            list_.push_back(copy);
        }
        // A catalog with no stores gives the same error as a volume with no header.
        if (list_.empty()) return Error::Plain(kNoShadowCopiesText);
        return {};
    }

    const std::vector<ShadowCopy>& List() const override { return list_; }

    Result<std::unique_ptr<VolumeReader>> Open(unsigned number) override;

    // Reads of every store go through the one volume handle: one at a time.
    std::size_t ReadStore(unsigned number, std::uint64_t offset, MutableByteView buffer) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t done = 0;
        while (done < buffer.size()) {
            libvshadow_error_t* error = nullptr;
            const ssize_t got = vshadow::Lib().libvshadow_store_read_buffer_at_offset(
                stores_[number - 1], buffer.data() + done, buffer.size() - done, static_cast<off64_t>(offset + done),
                &error);
            if (error != nullptr) VshadowApi::FreeError(&error);
            if (got <= 0) break;  // a read error: the caller sees a short count
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    std::shared_ptr<VolumeReader> volume_;
    libbfio_handle_t* file_ = nullptr;
    libvshadow_volume_t* handle_ = nullptr;
    std::vector<libvshadow_store_t*> stores_;
    std::vector<ShadowCopy> list_;
    std::mutex mutex_;
};

// Snapshot number of a catalog, as a volume of the size it had when it was taken.
class ShadowCopyVolume final : public VolumeReader {
public:
    // Holding the catalog keeps the stores, and the volume under them, alive for as long as this
    // reader exists.
    ShadowCopyVolume(std::shared_ptr<VshadowCatalog> catalog, unsigned number, std::uint64_t size)
        : catalog_(std::move(catalog)), number_(number), size_(size) {}
    std::size_t ReadAt(std::uint64_t offset, MutableByteView buffer) override {
        // Reads are clipped to the snapshot's size: with size 1000, offset 900 and a 200-byte
        // buffer, 100 bytes are asked for.
        if (offset >= size_) return 0;
        const std::uint64_t inside = size_ - offset;
        if (buffer.size() > inside) buffer = buffer.first(static_cast<std::size_t>(inside));
        return catalog_->ReadStore(number_, offset, buffer);
    }
    std::uint64_t Size() const override { return size_; }

private:
    std::shared_ptr<VshadowCatalog> catalog_;
    unsigned number_;
    std::uint64_t size_;
};

Result<std::unique_ptr<VolumeReader>> VshadowCatalog::Open(unsigned number) {
    // Accepts 1 to N: with 2 snapshots, number 3 gives "snapshot 3 does not exist: this volume has
    // 2 shadow copies (1 to 2)".
    if (number == 0 || number > list_.size()) return Error::Plain(NoSuchSnapshotText(number, list_.size()));
    return std::unique_ptr<VolumeReader>(
        std::make_unique<ShadowCopyVolume>(shared_from_this(), number, list_[number - 1].volumeSize));
}

}  // namespace

Result<std::shared_ptr<ShadowCopies>> OpenShadowCopies(std::shared_ptr<VolumeReader> volume) {
    // A libvshadow or libbfio that failed to load is reported before any catalog is built.
    if (!vshadow::Lib().error.empty()) return Error::Plain("cannot read shadow copies: " + vshadow::Lib().error);
    if (!bfio::Lib().error.empty()) return Error::Plain("cannot read shadow copies: " + bfio::Lib().error);
    auto catalog = std::make_shared<VshadowCatalog>(std::move(volume));
    if (Result<void> loaded = catalog->Load(); !loaded) return loaded.error();
    return std::shared_ptr<ShadowCopies>(std::move(catalog));
}

bool ShadowCopiesSupported() { return true; }

}  // namespace brevinor
