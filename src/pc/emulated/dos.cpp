// The DOS services of the emulated PC, INT 21h: file handles on the real
// files of one directory, the memory arena, the keyboard flush and termination.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/emulated/machine_impl.h"
#include "pc/pc.h"

namespace emulated {

namespace {

constexpr uint16_t DOS_INVALID_ACCESS_CODE = 12;

Machine::Impl& dos() {
    return machine_impl();
}

struct Outcome {
    bool fails = false;
    uint16_t error = 0;
    uint32_t byte_limit = UINT32_MAX;
    Stored stored = Stored::as_reported;
    bool after_delete = false;
};

// Counts the call and says what an injected fault makes of it.
Outcome injected_fault(Machine::Impl& pc, FileService service) {
    const int call = pc.service_calls[static_cast<size_t>(service)]++;
    for (const FileFault& fault : pc.settings.faults) {
        if (fault.service != service || call < fault.skip) continue;
        if (fault.error != 0) {
            return Outcome{.fails = true, .error = fault.error, .after_delete = fault.after_delete};
        }
        return Outcome{.byte_limit = fault.short_count, .stored = fault.stored};
    }
    return Outcome{};
}

uint16_t dos_error(int error_number) {
    switch (error_number) {
        case ENOENT:
            return pc::DOS_FILE_NOT_FOUND;
        case ENOTDIR:
            return pc::DOS_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return pc::DOS_TOO_MANY_OPEN_FILES;
        case EROFS:
            return pc::DOS_WRITE_PROTECTED;
        case EEXIST:
            return pc::DOS_FILE_EXISTS;
        case EIO:
            return pc::DOS_READ_FAULT;
        default:
            return pc::DOS_ACCESS_DENIED;
    }
}

bool same_name_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// A DOS name resolved in the current directory: the existing entry whatever
// the case of its letters, else the name as given.  A symbolic link to a
// regular file stands for that file: `file` is then the target's real path.
struct Entry {
    uint16_t error = 0;  // the name cannot name a file here
    std::string path = {};
    bool exists = false;
    bool regular = false;     // a regular file, or a link to one
    bool link = false;        // a symbolic link
    std::string file = {};    // regular: the file itself, links followed
    struct stat status = {};  // regular: the file's, links followed
};

Entry resolve(const Machine::Impl& pc, const char* name) {
    if (name == nullptr || *name == '\0') return Entry{.error = pc::DOS_FILE_NOT_FOUND};
    if (std::strpbrk(name, "/\\:") != nullptr) return Entry{.error = pc::DOS_PATH_NOT_FOUND};
    const std::string directory = pc.settings.directory.string();
    std::string found = name;
    struct stat status {};
    if (::lstat((directory + "/" + found).c_str(), &status) != 0) {
        DIR* listing = ::opendir(directory.c_str());
        if (listing == nullptr) return Entry{.error = pc::DOS_PATH_NOT_FOUND};
        std::string match;
        while (const dirent* entry = ::readdir(listing)) {
            if (same_name_ignoring_case(entry->d_name, name) &&
                (match.empty() || std::strcmp(entry->d_name, match.c_str()) < 0)) {
                match = entry->d_name;
            }
        }
        ::closedir(listing);
        if (match.empty()) return Entry{.path = directory + "/" + found};
        found = match;
        if (::lstat((directory + "/" + found).c_str(), &status) != 0) {
            return Entry{.path = directory + "/" + found};
        }
    }
    Entry entry{.path = directory + "/" + found, .exists = true};
    entry.file = entry.path;
    entry.status = status;
    if (S_ISLNK(status.st_mode)) {
        entry.link = true;
        char* real = ::realpath(entry.path.c_str(), nullptr);
        if (real == nullptr) return entry;  // dangling, or a loop
        entry.file = real;
        std::free(real);
        if (::stat(entry.file.c_str(), &entry.status) != 0) return entry;
    }
    entry.regular = S_ISREG(entry.status.st_mode);
    return entry;
}

// DOS's read-only attribute: a file that grants nobody writing, or that this
// user may not write.
bool read_only(const Entry& entry) {
    return (entry.status.st_mode & 0222) == 0 ||
           ::faccessat(AT_FDCWD, entry.file.c_str(), W_OK, AT_EACCESS) != 0;
}

pc::DosResult failure(uint16_t error) {
    return pc::DosResult{.value = error, .error = error};
}
pc::DosResult success(uint16_t value) {
    return pc::DosResult{.value = value, .error = 0};
}

// Opens a regular file only: never a directory, a device, a FIFO (O_NONBLOCK
// keeps the open from waiting for a writer) or a symbolic link.
pc::DosResult open_handle(Machine::Impl& pc, const std::string& path, int flags) {
    const auto free = std::find_if(pc.handles.begin() + FIRST_FILE_HANDLE, pc.handles.end(),
                                   [](const DosHandle& handle) { return !handle.open; });
    if (free == pc.handles.end()) return failure(pc::DOS_TOO_MANY_OPEN_FILES);
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return failure(dos_error(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return failure(pc::DOS_ACCESS_DENIED);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *free = DosHandle{.open = true, .device = false, .fd = fd};
    return success(static_cast<uint16_t>(free - pc.handles.begin()));
}

// ---- putting a file in place of another, keeping what Linux knows of it -------

bool write_all(int fd, const std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

bool read_all(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    return got == 0;
}

bool holds(const std::string& path, const std::vector<char>& bytes) {
    std::vector<char> stored;
    return read_all(path, stored) && stored == bytes;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void sync_directory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The new file takes the old one's permission bits, group and owner; owner
// and group only as far as this user may give them away.
void take_ownership_and_mode(const std::string& path, const struct stat& old) {
    if (::lchown(path.c_str(), old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] int ignored = ::lchown(path.c_str(), static_cast<uid_t>(-1), old.st_gid);
    }
    ::chmod(path.c_str(), old.st_mode & 07777);
}

// Makes a file of `bytes` beside `target`, new and exclusive, complete and
// flushed; its name, or empty when none could be made.
std::string copy_beside(const std::string& target, const std::vector<char>& bytes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = target + ".lx" + std::to_string(attempt);
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {};
        const bool whole = write_all(fd, bytes);
        if (::close(fd) != 0 || !whole || !holds(name, bytes)) {
            ::unlink(name.c_str());
            return {};
        }
        return name;
    }
    return {};
}

DosHandle* find_handle(Machine::Impl& pc, uint16_t handle) {
    if (handle >= pc.handles.size() || !pc.handles[handle].open) return nullptr;
    return &pc.handles[handle];
}

}  // namespace

}  // namespace emulated

namespace pc {

using emulated::dos;
using emulated::FileService;

// 30h get DOS version
uint16_t dos_version() {
    return dos().settings.dos_version;
}

// 3Ch create or truncate file
DosResult dos_create(const char* name, uint16_t /*attributes*/) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::create);
    if (fault.fails) return emulated::failure(fault.error);
    const auto entry = emulated::resolve(pc, name);
    if (entry.error != 0) return emulated::failure(entry.error);
    if (!entry.exists) return emulated::open_handle(pc, entry.path, O_RDWR | O_CREAT | O_EXCL);
    if (!entry.regular || emulated::read_only(entry)) return emulated::failure(DOS_ACCESS_DENIED);
    return emulated::open_handle(pc, entry.file, O_RDWR | O_TRUNC);
}

// 5Bh create new file
DosResult dos_create_new(const char* name, uint16_t /*attributes*/) {
    auto& pc = dos();
    if (pc.settings.dos_version < DOS_CREATE_NEW_VERSION) {
        return emulated::failure(DOS_INVALID_FUNCTION);
    }
    const auto fault = emulated::injected_fault(pc, FileService::create);
    if (fault.fails) return emulated::failure(fault.error);
    const auto entry = emulated::resolve(pc, name);
    if (entry.error != 0) return emulated::failure(entry.error);
    if (entry.exists) return emulated::failure(DOS_FILE_EXISTS);
    return emulated::open_handle(pc, entry.path, O_RDWR | O_CREAT | O_EXCL);
}

// 43h, AL = 0: get file attributes
DosResult dos_get_attributes(const char* name) {
    auto& pc = dos();
    const auto entry = emulated::resolve(pc, name);
    if (entry.error != 0) return emulated::failure(entry.error);
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (S_ISDIR(entry.status.st_mode)) return emulated::success(FILE_ATTRIBUTE_DIRECTORY);
    if (!entry.regular) return emulated::failure(DOS_ACCESS_DENIED);
    return emulated::success(emulated::read_only(entry) ? FILE_ATTRIBUTE_READ_ONLY : 0);
}

// 36h get disk free space: one block a cluster
DosResult dos_free_clusters() {
    auto& pc = dos();
    if (pc.settings.free_clusters) return emulated::success(*pc.settings.free_clusters);
    struct statvfs space {};
    if (::statvfs(pc.settings.directory.c_str(), &space) != 0) {
        return emulated::failure(DOS_INVALID_DRIVE);
    }
    return emulated::success(static_cast<uint16_t>(std::min<fsblkcnt_t>(space.f_bavail, 0xFFFF)));
}

// 3Dh open existing file
DosResult dos_open(const char* name, uint8_t access) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::open);
    if (fault.fails) return emulated::failure(fault.error);
    int flags = 0;
    switch (access & 0x07) {
        case 0:
            flags = O_RDONLY;
            break;
        case 1:
            flags = O_WRONLY;
            break;
        case 2:
            flags = O_RDWR;
            break;
        default:
            return emulated::failure(emulated::DOS_INVALID_ACCESS_CODE);
    }
    const auto entry = emulated::resolve(pc, name);
    if (entry.error != 0) return emulated::failure(entry.error);
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (!entry.regular) return emulated::failure(DOS_ACCESS_DENIED);
    if (flags != O_RDONLY && emulated::read_only(entry)) {
        return emulated::failure(DOS_ACCESS_DENIED);
    }
    return emulated::open_handle(pc, entry.file, flags);
}

// 3Eh close file.  An injected failure still releases the handle, as a
// failing close(2) does with its descriptor.
DosResult dos_close(uint16_t handle) {
    auto& pc = dos();
    auto* file = emulated::find_handle(pc, handle);
    if (file == nullptr) return emulated::failure(DOS_INVALID_HANDLE);
    if (file->device) {
        file->open = false;
        return emulated::success(0);
    }
    const auto fault = emulated::injected_fault(pc, FileService::close);
    const int closed = ::close(file->fd);
    *file = emulated::DosHandle{};
    if (fault.fails) return emulated::failure(fault.error);
    if (closed != 0) return emulated::failure(emulated::dos_error(errno));
    return emulated::success(0);
}

// 3Fh read from file or device
DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) {
    auto& pc = dos();
    auto* file = emulated::find_handle(pc, handle);
    if (file == nullptr) return emulated::failure(DOS_INVALID_HANDLE);
    if (file->device) return emulated::success(0);  // the console has nothing typed
    const auto fault = emulated::injected_fault(pc, FileService::read);
    if (fault.fails) return emulated::failure(fault.error);
    const size_t wanted = std::min<uint32_t>(count, fault.byte_limit);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::read(file->fd, static_cast<char*>(buffer) + done, wanted - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return emulated::failure(emulated::dos_error(errno));
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return emulated::success(static_cast<uint16_t>(done));
}

// 40h write to file or device.  A count of 0 truncates the file at the
// current position, as DOS does.
DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    auto& pc = dos();
    auto* file = emulated::find_handle(pc, handle);
    if (file == nullptr) return emulated::failure(DOS_INVALID_HANDLE);
    if (file->device) {
        if (handle == STDOUT_HANDLE)
            pc.standard_output.append(static_cast<const char*>(buffer), count);
        return emulated::success(count);
    }
    const auto fault = emulated::injected_fault(pc, FileService::write);
    if (fault.fails) return emulated::failure(fault.error);
    if (count == 0) {
        const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
        if (at < 0 || ::ftruncate(file->fd, at) != 0) {
            return emulated::failure(emulated::dos_error(errno));
        }
        return emulated::success(0);
    }
    std::string bytes(static_cast<const char*>(buffer), count);
    size_t wanted = std::min<uint32_t>(count, fault.byte_limit);
    if (fault.stored == emulated::Stored::different) {
        wanted = count;
        if (fault.byte_limit < count) {
            bytes[fault.byte_limit] = static_cast<char>(~bytes[fault.byte_limit]);
        }
    }
    size_t done = 0;
    while (done < wanted) {
        const ssize_t put = ::write(file->fd, bytes.data() + done, wanted - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            if (errno == ENOSPC) break;  // a full disk writes less, it does not fail
            return emulated::failure(emulated::dos_error(errno));
        }
        done += static_cast<size_t>(put);
    }
    if (fault.stored != emulated::Stored::as_reported) return emulated::success(count);
    return emulated::success(static_cast<uint16_t>(done));
}

// 41h delete file
DosResult dos_delete(const char* name) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::remove);
    if (fault.fails) return emulated::failure(fault.error);
    const auto entry = emulated::resolve(pc, name);
    if (entry.error != 0) return emulated::failure(entry.error);
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    // A link is never removed by its name: the file it stands for is not deleted with it.
    if (!entry.regular || entry.link || emulated::read_only(entry)) {
        return emulated::failure(DOS_ACCESS_DENIED);
    }
    if (::unlink(entry.path.c_str()) != 0) return emulated::failure(emulated::dos_error(errno));
    return emulated::success(0);
}

// 68h commit file
DosResult dos_commit(uint16_t handle) {
    auto& pc = dos();
    auto* file = emulated::find_handle(pc, handle);
    if (file == nullptr) return emulated::failure(DOS_INVALID_HANDLE);
    if (file->device) return emulated::success(0);
    if (pc.settings.dos_version < DOS_COMMIT_VERSION) {
        return emulated::failure(DOS_INVALID_FUNCTION);
    }
    const auto fault = emulated::injected_fault(pc, FileService::commit);
    if (fault.fails) return emulated::failure(fault.error);
    if (::fsync(file->fd) != 0) return emulated::failure(emulated::dos_error(errno));
    return emulated::success(0);
}

// 41h then 56h on DOS.  Here one rename(2), so `to` is never missing, with
// what Linux keeps beside the bytes: the old file's permission bits, group
// and owner go to the new one; a link is followed and its target replaced in
// its own directory; a file of several names is written over in place from
// `from`, which stays as the whole copy should that fail.
DosResult dos_replace_file(const char* from, const char* to) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::replace);
    const auto source = emulated::resolve(pc, from);
    const auto target = emulated::resolve(pc, to);
    if (fault.fails) {
        if (fault.after_delete && target.exists) ::unlink(target.file.c_str());
        DosResult failed = emulated::failure(fault.error);
        if (fault.after_delete) failed.value = REPLACE_FROM_KEPT;
        return failed;
    }
    if (source.error != 0) return emulated::failure(source.error);
    if (!source.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (!source.regular || source.link) return emulated::failure(DOS_ACCESS_DENIED);
    if (target.error != 0) return emulated::failure(target.error);
    if (!target.exists) {
        if (::rename(source.path.c_str(), target.path.c_str()) != 0) {
            return emulated::failure(emulated::dos_error(errno));
        }
        emulated::sync_directory(emulated::directory_of(target.path));
        return emulated::success(0);
    }
    if (!target.regular || emulated::read_only(target)) return emulated::failure(DOS_ACCESS_DENIED);

    if (target.status.st_nlink > 1) {
        std::vector<char> bytes;
        if (!emulated::read_all(source.path, bytes)) return emulated::failure(DOS_READ_FAULT);
        const int fd = ::open(target.file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return emulated::failure(emulated::dos_error(errno));
        const bool whole = emulated::write_all(fd, bytes);
        const int error = errno;
        if (::close(fd) != 0 || !whole || !emulated::holds(target.file, bytes)) {
            DosResult failed = emulated::failure(emulated::dos_error(whole ? EIO : error));
            failed.value = REPLACE_FROM_KEPT;
            return failed;
        }
        ::unlink(source.path.c_str());
        return emulated::success(0);
    }

    // A link's target is replaced beside itself, where a rename can reach it.
    std::string replacement = source.path;
    const std::string directory = emulated::directory_of(target.file);
    if (directory != emulated::directory_of(source.path)) {
        std::vector<char> bytes;
        if (!emulated::read_all(source.path, bytes)) return emulated::failure(DOS_READ_FAULT);
        replacement = emulated::copy_beside(target.file, bytes);
        if (replacement.empty()) return emulated::failure(DOS_ACCESS_DENIED);
    }
    emulated::take_ownership_and_mode(replacement, target.status);
    if (::rename(replacement.c_str(), target.file.c_str()) != 0) {
        const int error = errno;
        if (replacement != source.path) ::unlink(replacement.c_str());
        return emulated::failure(emulated::dos_error(error));
    }
    emulated::sync_directory(directory);
    if (replacement != source.path) ::unlink(source.path.c_str());
    return emulated::success(0);
}

// 48h allocate memory
DosResult dos_allocate(uint16_t paragraphs) {
    auto& pc = dos();
    if (paragraphs > pc.free_paragraphs) return emulated::failure(DOS_INSUFFICIENT_MEMORY);
    const uint32_t segment = pc.next_paragraph;
    pc.next_paragraph += paragraphs;
    pc.free_paragraphs -= paragraphs;
    return emulated::success(static_cast<uint16_t>(segment));
}

// 0Ch flush buffer and read standard input
void dos_flush_keyboard(uint8_t input_function) {
    auto& pc = dos();
    pc.type_ahead.clear();
    if (pc.host != nullptr) pc.host->type_ahead_flushed(pc.self);
    switch (input_function) {
        case 0x01:  // read with echo
        case 0x06:  // direct console input
        case 0x07:  // direct input without echo
        case 0x08:  // input without echo
        case 0x0A:  // buffered input: taken here as one key
            pc.take_keystroke();
            break;
        default:
            break;
    }
}

// 4Ch terminate with return code
void dos_terminate(uint8_t return_code) {
    auto& pc = dos();
    pc.return_code = return_code;
    pc.terminated_by_program = true;
    throw emulated::Terminated{return_code};
}

// The program segment prefix: where the .COM program was loaded (CS)
uint16_t dos_psp_segment() {
    return emulated::PSP_SEGMENT;
}

}  // namespace pc
