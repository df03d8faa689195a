// The DOS services of the emulated PC, INT 21h: file handles on the real
// files of one folder, the memory arena, the keyboard flush and termination.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "pc/emulated/host_files.h"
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
            pc.host_errors.erase(fault.error);  // the system said nothing
            return Outcome{.fails = true, .error = fault.error, .after_delete = fault.after_delete};
        }
        return Outcome{.byte_limit = fault.short_count, .stored = fault.stored};
    }
    return Outcome{};
}

uint16_t dos_error_code(int error_number) {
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
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return pc::DOS_DISK_FULL;
        case EPERM:  // what a sticky folder answers for a file of another user
            return pc::HOST_OTHER_OWNER;
        case EEXIST:
            return pc::DOS_FILE_EXISTS;
        case EIO:
            return pc::DOS_READ_FAULT;
        default:
            return pc::DOS_ACCESS_DENIED;
    }
}

// The DOS error code of a host error; the host error is kept beside the
// code, so that a host can say what the system said.
uint16_t dos_error(int error_number) {
    const uint16_t code = dos_error_code(error_number);
    dos().host_errors[code] = error_number;
    return code;
}

pc::DosResult failure(uint16_t error) {
    return pc::DosResult{.value = error, .error = error};
}
pc::DosResult success(uint16_t value) {
    return pc::DosResult{.value = value, .error = 0};
}

// A DOS handle for the descriptor `open` gives (-errno on failure), or the
// DOS error; `open` is not called when every handle is in use.
pc::DosResult take_handle(Machine::Impl& pc, bool created, const std::function<int()>& open) {
    const auto free = std::find_if(pc.handles.begin() + FIRST_FILE_HANDLE, pc.handles.end(),
                                   [](const DosHandle& handle) { return !handle.open; });
    if (free == pc.handles.end()) return failure(pc::DOS_TOO_MANY_OPEN_FILES);
    const int fd = open();
    if (fd < 0) return failure(dos_error(-fd));
    *free = DosHandle{.open = true, .device = false, .fd = fd, .created = created};
    return success(static_cast<uint16_t>(free - pc.handles.begin()));
}

pc::DosResult open_handle(Machine::Impl& pc, const Place& place, int flags) {
    return take_handle(pc, (flags & O_CREAT) != 0, [&] { return open_regular(place, flags); });
}

std::string lower_case(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// Not a regular file: a link not followed says so, anything else is denied.
pc::DosResult not_regular(const Entry& entry) {
    return failure(entry.refused_link ? pc::HOST_LINK_REFUSED : pc::DOS_ACCESS_DENIED);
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
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    if (!entry.exists) return emulated::open_handle(pc, entry.place, O_RDWR | O_CREAT | O_EXCL);
    if (!entry.regular) return emulated::not_regular(entry);
    if (emulated::read_only(entry)) return emulated::failure(DOS_ACCESS_DENIED);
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
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    if (entry.exists) return emulated::failure(DOS_FILE_EXISTS);
    return emulated::open_handle(pc, entry.place, O_RDWR | O_CREAT | O_EXCL);
}

// 43h, AL = 0: get file attributes
DosResult dos_get_attributes(const char* name) {
    auto& pc = dos();
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (S_ISDIR(entry.status.st_mode)) return emulated::success(FILE_ATTRIBUTE_DIRECTORY);
    if (!entry.regular) return emulated::not_regular(entry);
    return emulated::success(emulated::read_only(entry) ? FILE_ATTRIBUTE_READ_ONLY : 0);
}

// 36h get disk free space: one block a cluster
DosResult dos_free_clusters() {
    auto& pc = dos();
    if (pc.settings.free_clusters) return emulated::success(*pc.settings.free_clusters);
    const std::optional<uint64_t> blocks =
        pc.folder == nullptr ? std::nullopt : emulated::free_blocks(*pc.folder);
    if (!blocks) return emulated::failure(DOS_INVALID_DRIVE);
    return emulated::success(static_cast<uint16_t>(std::min<uint64_t>(*blocks, 0xFFFF)));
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
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (!entry.regular) return emulated::not_regular(entry);
    if (flags != O_RDONLY && emulated::read_only(entry)) {
        return emulated::failure(DOS_ACCESS_DENIED);
    }
    const DosResult opened = emulated::open_handle(pc, entry.file, flags);
    if (opened.ok() && flags == O_RDONLY) {
        emulated::Access found;
        if (emulated::access_of(entry.file, found))
            pc.read_access[emulated::lower_case(entry.place.name)] = std::move(found);
    }
    return opened;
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
    // A file is made private until it is put in place, or closed empty.
    struct stat status {};
    if (file->created && ::fstat(file->fd, &status) == 0 && status.st_size == 0) {
        emulated::settle_empty_new_file(file->fd);
    }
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
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    if (!entry.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    // A link is never removed by its name: the file it stands for is not
    // deleted with it; nor is one name of a file that has others.  Nor is a
    // file of another user, whatever the folder allows.
    if (!entry.regular || entry.link || entry.status.st_nlink > 1 || emulated::read_only(entry) ||
        !emulated::owned_by_user(entry)) {
        return emulated::failure(DOS_ACCESS_DENIED);
    }
    if (const int error = emulated::remove_file(entry.place); error != 0) {
        return emulated::failure(emulated::dos_error(error));
    }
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
    if (const int error = emulated::sync_file(file->fd); error != 0) {
        return emulated::failure(emulated::dos_error(error));
    }
    return emulated::success(0);
}

// 41h then 56h on DOS.  Here one rename(2), so `to` is never missing, with
// what the system keeps beside the bytes (see replace_file).
DosResult dos_replace_file(const char* from, const char* to) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::replace);
    const auto source = emulated::resolve(pc.folder, from);
    const auto target = emulated::resolve(pc.folder, to);
    if (fault.fails) {
        if (fault.after_delete && target.exists) emulated::remove_file(target.file);
        DosResult failed = emulated::failure(fault.error);
        if (fault.after_delete) failed.value = REPLACE_FROM_KEPT;
        return failed;
    }
    if (source.error != 0) return emulated::failure(emulated::dos_error(source.error));
    if (!source.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (!source.regular || source.link) return emulated::failure(DOS_ACCESS_DENIED);
    if (target.error != 0) return emulated::failure(emulated::dos_error(target.error));
    if (target.exists && !target.regular) return emulated::not_regular(target);
    if (target.exists && emulated::read_only(target)) return emulated::failure(DOS_ACCESS_DENIED);
    const auto remembered = pc.read_access.find(emulated::lower_case(target.place.name));
    const emulated::Replaced replaced = emulated::replace_file(
        source, target, remembered == pc.read_access.end() ? nullptr : &remembered->second);
    if (replaced.error == 0) return emulated::success(0);
    DosResult failed = emulated::failure(emulated::dos_error(replaced.error));
    if (replaced.source_kept) failed.value = REPLACE_FROM_KEPT;
    return failed;
}

// 56h rename file, onto a free name only
DosResult dos_rename(const char* from, const char* to) {
    auto& pc = dos();
    const auto fault = emulated::injected_fault(pc, FileService::rename);
    if (fault.fails) return emulated::failure(fault.error);
    const auto source = emulated::resolve(pc.folder, from);
    const auto target = emulated::resolve(pc.folder, to);
    if (source.error != 0) return emulated::failure(emulated::dos_error(source.error));
    if (target.error != 0) return emulated::failure(emulated::dos_error(target.error));
    if (!source.exists) return emulated::failure(DOS_FILE_NOT_FOUND);
    if (!source.regular || source.link) return emulated::failure(DOS_ACCESS_DENIED);
    if (target.exists) return emulated::failure(DOS_ACCESS_DENIED);
    const int error = emulated::rename_no_replace(source.place, target.place);
    if (error != 0) return emulated::failure(emulated::dos_error(error));
    return emulated::success(0);
}

// Not a DOS service: the lock that makes the programs saving one file take
// turns, tried once.  A run whose host holds it already (--set) has it.
DosResult lock_writers(const char* name) {
    auto& pc = dos();
    if (pc.settings.writers_locked || pc.writer_lock != nullptr) return emulated::success(0);
    emulated::LockAttempt attempt = emulated::WriterLock::take(pc.folder, name, 0);
    if (attempt.busy) return emulated::failure(DOS_LOCK_VIOLATION);
    if (attempt.lock == nullptr) return emulated::failure(DOS_ACCESS_DENIED);
    pc.writer_lock = std::move(attempt.lock);
    return emulated::success(0);
}

// Not a DOS service: a temporary file beside `name` under a name of the
// host's series, which nobody can take ahead of time.
DosResult dos_create_temporary(const char* name, char* temporary, uint16_t size) {
    auto& pc = dos();
    if (!pc.settings.unguessable_temporary_names) return emulated::failure(DOS_INVALID_FUNCTION);
    const auto fault = emulated::injected_fault(pc, FileService::create);
    if (fault.fails) return emulated::failure(fault.error);
    const auto entry = emulated::resolve(pc.folder, name);
    if (entry.error != 0) return emulated::failure(emulated::dos_error(entry.error));
    std::string made;
    const DosResult created = emulated::take_handle(
        pc, true, [&] { return emulated::create_temporary(entry.place, made); });
    if (!created.ok()) return created;
    if (made.size() >= size) {
        ::close(pc.handles[created.value].fd);
        pc.handles[created.value] = emulated::DosHandle{};
        emulated::remove_file(emulated::Place{pc.folder, made});
        return emulated::failure(DOS_PATH_NOT_FOUND);
    }
    std::copy(made.c_str(), made.c_str() + made.size() + 1, temporary);
    return created;
}

void unlock_writers() {
    dos().writer_lock.reset();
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
